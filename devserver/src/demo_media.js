'use strict';

const { solidPng } = require('./demo');
const { voiceAnswer } = require('./demo_voice_answer');

// One file of each kind a chat shows, small and made here, each valid for its declared type:
// a picture, a video (an MP4 container that declares its length), a recording and the same
// recording as a voice note, and a one-page PDF → [{kind, fileName, mimeType, bytes, ...}].
function demoMedia() {
  const { bytes: recording, durationMs } = voiceAnswer();
  return [
    { kind: 'image', fileName: 'Pôr do sol.png', mimeType: 'image/png', bytes: solidPng(96, [240, 140, 60]), width: 96, height: 96 },
    { kind: 'video', fileName: 'Passeio.mp4', mimeType: 'video/mp4', bytes: emptyMp4(3000), duration: 3000 },
    { kind: 'audio', fileName: 'Gravação.m4a', mimeType: 'audio/mp4', bytes: recording, duration: durationMs },
    { kind: 'audio', fileName: 'Mensagem de voz.m4a', mimeType: 'audio/mp4', bytes: recording, duration: durationMs, voiceNote: true },
    { kind: 'document', fileName: 'Roteiro.pdf', mimeType: 'application/pdf', bytes: onePagePdf('Roteiro da viagem') },
  ];
}

const box = (type, ...parts) => {
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(8 + body.length);
  head.write(type, 4, 'latin1');
  return Buffer.concat([head, body]);
};

// ftyp and a movie header of `durationMs` (timescale 1000) without tracks.
function emptyMp4(durationMs) {
  const ftyp = box('ftyp', Buffer.from('isom', 'latin1'), Buffer.from([0, 0, 2, 0]), Buffer.from('isomiso2mp41', 'latin1'));
  const mvhd = Buffer.alloc(100);
  mvhd.writeUInt32BE(1000, 12); // timescale
  mvhd.writeUInt32BE(durationMs, 16);
  mvhd.writeUInt32BE(0x00010000, 20); // rate 1.0
  mvhd.writeUInt16BE(0x0100, 24); // volume 1.0
  for (const [at, value] of [[36, 0x00010000], [52, 0x00010000], [68, 0x40000000]]) mvhd.writeUInt32BE(value, at);
  mvhd.writeUInt32BE(1, 96); // next track id
  return Buffer.concat([ftyp, box('moov', box('mvhd', mvhd))]);
}

// A PDF of one page with one line of text, with a correct cross-reference table.
function onePagePdf(line) {
  const text = line.replace(/[\\()]/g, (c) => `\\${c}`);
  const stream = `BT /F1 18 Tf 72 720 Td (${text}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((object, index) => {
    const at = out.length;
    out += `${index + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

module.exports = { demoMedia };
