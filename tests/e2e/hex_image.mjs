// Intel HEX images for the flasher tests: true checksums and 16-bit addresses.

import { writeFile } from "node:fs/promises";
import { join } from "node:path";

/** A small Intel HEX image: `count` data records and the end record. */
export function hexLines(count) {
  const lines = [];
  for (let i = 0; i < count; i++) {
    const address = ((i * 16) & 0xffff)
      .toString(16)
      .toUpperCase()
      .padStart(4, "0");
    const record = `10${address}000C9434000C9446000C9446000C944600`;
    let sum = 0;
    for (let k = 0; k < record.length; k += 2)
      sum += parseInt(record.slice(k, k + 2), 16);
    const checksum = ((0x100 - (sum & 0xff)) & 0xff).toString(16).toUpperCase();
    lines.push(`:${record}${checksum.padStart(2, "0")}`);
  }
  lines.push(":00000001FF");
  return lines;
}

/** Writes `lines` with Windows line ends to `dir`/`name`; the file's path. */
export async function hexFile(dir, name, lines) {
  const file = join(dir, name);
  await writeFile(file, lines.join("\r\n") + "\r\n");
  return file;
}
