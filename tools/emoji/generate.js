#!/usr/bin/env node
// Builds assets/emoji/emoji.tsv, the emoji table embedded in the core library.
//
// Inputs:
//   picker-order.tsv  category digit and id of every row, in picker order
//   shortcuts.tsv     id and the typed emoticons that stand for it
//   overrides.tsv     id, field ("zh", "en" or "keywords") and a fixed value
//   emojibase-data    (npm) English and Chinese names and keywords, and the
//                     common chat short names used as ids
//
// Output lines: category, id, emoji, Chinese name, English name, keywords,
// shortcuts; tab-separated, each ended by a line feed.
//
// Usage: npm install && node generate.js [output path]

'use strict';

const fs = require('fs');
const path = require('path');

const here = __dirname;
const out = process.argv[2] || path.join(here, '..', '..', 'assets', 'emoji', 'emoji.tsv');

const en = require('emojibase-data/en/data.json');
const zh = require('emojibase-data/zh/data.json');
const shortnames = require('emojibase-data/en/shortcodes/iamcal.json');

function readTsv(name) {
  return fs
    .readFileSync(path.join(here, name), 'utf8')
    .split('\n')
    .filter((l) => l.length > 0)
    .map((l) => l.split('\t'));
}

function fail(msg) {
  console.error('emoji table: ' + msg);
  process.exit(1);
}

// id -> hexcode
const hexById = new Map();
for (const [hex, names] of Object.entries(shortnames)) {
  for (const name of [].concat(names)) {
    if (!hexById.has(name)) hexById.set(name, hex);
  }
}

const enByHex = new Map(en.map((e) => [e.hexcode, e]));
const zhByHex = new Map(zh.map((e) => [e.hexcode, e]));

// The fully-qualified form: a variation selector after every character that
// is shown as text unless asked otherwise.
function emojiText(hex) {
  let s = '';
  for (const part of hex.split('-')) {
    const cp = parseInt(part, 16);
    if (cp === 0xfe0f) continue;
    const ch = String.fromCodePoint(cp);
    s += ch;
    if (/\p{Emoji}/u.test(ch) && !/\p{Emoji_Presentation}/u.test(ch)) s += '\uFE0F';
  }
  return s;
}

const SMALL = new Set(['a', 'an', 'and', 'at', 'by', 'for', 'from', 'in', 'of', 'on', 'or', 'the', 'to', 'with']);
function titleCase(label) {
  return label
    .split(' ')
    .map((w, i) => (i > 0 && SMALL.has(w) ? w : w.charAt(0).toUpperCase() + w.slice(1)))
    .join(' ');
}

// Fields must not hold the separators of the table or of keyword lists.
function clean(s) {
  return String(s).replace(/[\t\r\n]/g, ' ').trim();
}

function keywordList(words) {
  const seen = new Set();
  const outList = [];
  for (const w of words) {
    const k = clean(w).replace(/,/g, ' ').trim();
    if (k && !seen.has(k)) {
      seen.add(k);
      outList.push(k);
    }
  }
  return outList.join(',');
}

const shortcuts = new Map(readTsv('shortcuts.tsv').map(([id, list]) => [id, list]));
const overrides = new Map();
for (const [id, field, value] of readTsv('overrides.tsv')) {
  if (!overrides.has(id)) overrides.set(id, {});
  overrides.get(id)[field] = value;
}

const lines = [];
const ids = new Set();
for (const [cat, id] of readTsv('picker-order.tsv')) {
  if (!/^[0-6]$/.test(cat)) fail(`bad category for ${id}`);
  if (ids.has(id)) fail(`repeated id ${id}`);
  ids.add(id);
  const hex = hexById.get(id);
  if (!hex) fail(`no emoji has the short name ${id}`);
  const e = enByHex.get(hex);
  const z = zhByHex.get(hex);
  if (!e || !z) fail(`no names for ${id} (${hex})`);
  const o = overrides.get(id) || {};
  const zhName = clean(o.zh || z.label);
  const enName = clean(o.en || titleCase(e.label));
  const keywords = o.keywords || keywordList([...(z.tags || []), zhName, ...(e.tags || [])]);
  if (!keywords) fail(`no keywords for ${id}`);
  lines.push([cat, id, emojiText(hex), zhName, enName, keywords, shortcuts.get(id) || ''].join('\t'));
}
for (const id of shortcuts.keys()) if (!ids.has(id)) fail(`shortcut for unknown id ${id}`);
for (const id of overrides.keys()) if (!ids.has(id)) fail(`override for unknown id ${id}`);

fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, lines.join('\n') + '\n');
console.log(`wrote ${lines.length} rows to ${out}`);
