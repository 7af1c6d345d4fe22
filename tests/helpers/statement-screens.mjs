// Pictures of text drawn in the page's own font, large and clear, as PNG bytes
// in base64: any lines (a receipt photo), or two banking-app screenshots for
// the OCR engine to read, in order.
export const STATEMENT_SCREENS = Object.freeze([
  ['Mutasi Rekening', '15/12/2026', 'Indomaret Sudirman', '-25.000', 'Saldo 1.000.000'],
  ['16/12/2026', 'Gaji Desember', 'Rp 5.000.000 CR'],
]);

// One picture per list of lines.
export function drawPictures(page, pictures) {
  return page.evaluate(async (screens) => {
    await document.fonts.load('500 34px Poppins');
    const drawn = [];
    for (const lines of screens) {
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 90 + lines.length * 64;
      const context = canvas.getContext('2d');
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = '#111111';
      context.font = '500 34px Poppins';
      lines.forEach((line, index) => context.fillText(line, 40, 80 + index * 64));
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      drawn.push(btoa(String.fromCharCode(...bytes)));
    }
    return drawn;
  }, pictures);
}

export const drawStatementScreens = (page) => drawPictures(page, STATEMENT_SCREENS);
