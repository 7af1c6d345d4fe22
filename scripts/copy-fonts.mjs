// Copies the Poppins faces the page uses (Latin subset, OFL-1.1) from the
// @fontsource/poppins dev dependency into interface/assets/fonts, with the
// licence, so the packed document table serves them. Run after updating the
// dependency: node scripts/copy-fonts.mjs
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const source = path.join(root, 'node_modules/@fontsource/poppins');
const target = path.join(root, 'interface/assets/fonts');
const FACES = ['400-normal', '500-normal', '600-normal', '700-normal', '800-normal', '400-italic'];

mkdirSync(target, { recursive: true });
for (const face of FACES) {
  const name = `poppins-latin-${face}.woff2`;
  copyFileSync(path.join(source, 'files', name), path.join(target, name));
}
copyFileSync(path.join(source, 'LICENSE'), path.join(target, 'OFL.txt'));
