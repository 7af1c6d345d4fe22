// What the benchmarks print: the median of a run's times and milliseconds to one decimal.
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const fixed = (value) => value.toFixed(1);
