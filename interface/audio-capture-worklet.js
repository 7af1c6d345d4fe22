// Microphone capture on the audio rendering thread: the first input channel
// taken down to 16 000 samples per second (every sample whose phase step
// crosses the context's rate, no filtering) as 16-bit values, posted to the
// page in blocks of at least 0.1 s. The output stays silent.

const TARGET_RATE = 16_000;
const BLOCK_SAMPLES = 1600;
// One render quantum adds at most 128 samples past a full block.
const BUFFER_SAMPLES = BLOCK_SAMPLES + 128;

class PilvoPcm extends AudioWorkletProcessor {
  constructor() {
    super();
    this.phase = 0;
    this.block = new Int16Array(BUFFER_SAMPLES);
    this.count = 0;
  }

  process(inputs) {
    const channel = inputs[0]?.[0];
    if (!channel) return true;
    for (let index = 0; index < channel.length; index += 1) {
      this.phase += TARGET_RATE;
      if (this.phase < sampleRate) continue;
      this.phase -= sampleRate;
      this.block[this.count] = Math.max(-1, Math.min(1, channel[index])) * 32767;
      this.count += 1;
    }
    if (this.count >= BLOCK_SAMPLES) {
      const samples = this.block.slice(0, this.count);
      this.port.postMessage(samples, [samples.buffer]);
      this.count = 0;
    }
    return true;
  }
}

registerProcessor('pilvo-pcm', PilvoPcm);
