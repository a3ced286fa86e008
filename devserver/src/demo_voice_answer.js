'use strict';

const fs = require('node:fs');
const path = require('node:path');

// The voice note Rui sends back to a voice note (fixtures/make_voice_answer.py makes it).
const FILE = path.join(__dirname, '..', 'fixtures', 'voice-answer.m4a');

let cached = null;
// → {bytes, durationMs} of the answer, read once.
function voiceAnswer() {
  if (!cached) {
    const bytes = fs.readFileSync(FILE);
    cached = { bytes, durationMs: mp4DurationMs(bytes) };
  }
  return cached;
}

// The length an MP4 file declares in its movie header (moov/mvhd), in whole milliseconds.
function mp4DurationMs(bytes) {
  const box = (from, to, type) => {
    for (let at = from; at + 8 <= to;) {
      let size = bytes.readUInt32BE(at);
      let header = 8;
      if (size === 1) {
        size = Number(bytes.readBigUInt64BE(at + 8));
        header = 16;
      } else if (size === 0) {
        size = to - at;
      }
      if (size < header || at + size > to) break;
      if (bytes.toString('latin1', at + 4, at + 8) === type) return { start: at + header, end: at + size };
      at += size;
    }
    throw new Error(`The voice answer has no ${type} box.`);
  };
  const moov = box(0, bytes.length, 'moov');
  const mvhd = box(moov.start, moov.end, 'mvhd');
  const version = bytes[mvhd.start];
  const timescale = bytes.readUInt32BE(mvhd.start + (version === 1 ? 20 : 12));
  const duration = version === 1 ? Number(bytes.readBigUInt64BE(mvhd.start + 24)) : bytes.readUInt32BE(mvhd.start + 16);
  if (!timescale) throw new Error('The voice answer has no time scale.');
  return Math.round((duration * 1000) / timescale);
}

module.exports = { voiceAnswer, mp4DurationMs };
