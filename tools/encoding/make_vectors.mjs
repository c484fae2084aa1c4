// Writes the decoder test vectors: for every encoding, the expected UTF-8 text
// of many byte strings, as decoded by @exodus/bytes (a faithful executable form
// of the Encoding Standard's "decode", byte order mark sniffing included).
//
// Usage (from a folder where `npm install @exodus/bytes` was run, outside the
// repository):
//   node make_vectors.mjs <encodings.json> <output .bin>
//
// Output format, little-endian, varint = unsigned LEB128:
//   "SEV1"
//   sections: u8 name length, name, u32 record count, records
//   record 1: varint input length, input, varint output length, output
//   record 2: u8 prefix length, prefix, u8 lo, u8 hi, then for each byte b in
//             lo..hi the output for prefix + [b] (varint length, bytes)
// The section named "#labels" holds label lookups instead: input is the
// label, output the lower-case encoding name (empty when there is none).

import { readFileSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { pathToFileURL } from 'node:url'
import path from 'node:path'

const require = createRequire(path.join(process.cwd(), 'noop.js'))
const { labelToName, legacyHookDecode } = await import(
  pathToFileURL(require.resolve('@exodus/bytes/encoding.js')).href
)
const version = JSON.parse(
  readFileSync(path.join(path.dirname(require.resolve('@exodus/bytes/encoding.js')), 'package.json'), 'utf8'),
).version

const [encodingsPath, outPath] = process.argv.slice(2)
const groups = JSON.parse(readFileSync(encodingsPath, 'utf8'))
const names = groups.flatMap((g) => g.encodings.map((e) => e.name.toLowerCase()))
const allLabels = groups.flatMap((g) => g.encodings.flatMap((e) => e.labels))
const singleByte = new Set(
  groups.filter((g) => g.heading === 'Legacy single-byte encodings').flatMap((g) => g.encodings.map((e) => e.name.toLowerCase())),
)

// ---- output writer -------------------------------------------------------
const chunks = []
const put = (bytes) => chunks.push(Buffer.from(bytes))
const varint = (n) => {
  const b = []
  do {
    let x = n & 0x7f
    n >>>= 7
    if (n) x |= 0x80
    b.push(x)
  } while (n)
  put(b)
}
const utf8 = (s) => Buffer.from(s, 'utf8')

let total = 0
function section(name, records) {
  put([name.length])
  put(Buffer.from(name, 'latin1'))
  const count = Buffer.alloc(4)
  count.writeUInt32LE(records.length)
  put(count)
  for (const r of records) {
    if (r.kind === 1) {
      put([1])
      varint(r.input.length)
      put(r.input)
      varint(r.output.length)
      put(r.output)
      total += 1
    } else {
      put([2, r.prefix.length, ...r.prefix, r.lo, r.hi])
      for (const out of r.outputs) {
        varint(out.length)
        put(out)
      }
      total += r.outputs.length
    }
  }
}

// ---- cases -----------------------------------------------------------------
const decode = (bytes, name) => utf8(legacyHookDecode(Uint8Array.from(bytes), name))
const one = (name, input) => ({ kind: 1, input: Buffer.from(input), output: decode(input, name) })
const block = (name, prefix, lo = 0, hi = 255) => {
  const outputs = []
  for (let b = lo; b <= hi; b++) outputs.push(decode([...prefix, b], name))
  return { kind: 2, prefix, lo, hi, outputs }
}
const range = (lo, hi) => Array.from({ length: hi - lo + 1 }, (_, i) => lo + i)

// Deterministic pseudo-random numbers (xorshift32).
let seed = 0x2545f491
const rand = (n) => {
  seed ^= seed << 13
  seed >>>= 0
  seed ^= seed >>> 17
  seed ^= seed << 5
  seed >>>= 0
  return seed % n
}
const pick = (list) => list[rand(list.length)]

const ESC = 0x1b
const boms = [
  [0xef, 0xbb, 0xbf], [0xef, 0xbb, 0xbf, 0x41, 0xe2, 0x82, 0xac], [0xef, 0xbb, 0xbf, 0xff],
  [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41], [0xef, 0xbb], [0xef], [0x41, 0xef, 0xbb, 0xbf],
  [0xff, 0xfe], [0xff, 0xfe, 0x41, 0x00, 0xac, 0x20], [0xff, 0xfe, 0x41], [0xff, 0xfe, 0xff, 0xfe],
  [0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde], [0xff, 0xfe, 0x00, 0xd8], [0xff], [0xff, 0xfe, 0x00, 0xdc, 0x41, 0x00],
  [0xfe, 0xff], [0xfe, 0xff, 0x00, 0x41, 0x20, 0xac], [0xfe, 0xff, 0x00], [0xfe, 0xff, 0xd8, 0x00],
  [0xfe, 0xff, 0xd8, 0x3d, 0xde, 0x00], [0xfe], [0xfe, 0xfe], [0xfe, 0xff, 0xfe, 0xff],
]

// Random byte strings built from tokens that matter to each encoding.
function tokenSource(name) {
  const ascii = () => [pick([0x41, 0x7a, 0x30, 0x39, 0x20, 0x0a, 0x5c, 0x7e, 0x00, 0x7f, 0x21, 0x40])]
  const high = () => [0x80 + rand(128)]
  const any = () => [rand(256)]
  switch (name) {
    case 'utf-8':
      return () => {
        const r = rand(8)
        if (r < 4) {
          const cp = pick([0x7f, 0x80, 0x7ff, 0x800, 0xfffd, 0xffff, 0x10000, 0x10ffff]) - rand(3)
          return [...utf8(String.fromCodePoint(cp))]
        }
        if (r === 4) return [...utf8(String.fromCodePoint(rand(0x110000 - 0x800) + 0x800)).subarray(0, 1 + rand(2))]
        if (r === 5) return [pick([0xc0, 0xc1, 0xe0, 0xed, 0xf0, 0xf4, 0xf5, 0xff]), pick([0x80, 0x9f, 0xa0, 0xbf, 0x8f, 0x90])]
        return r === 6 ? high() : ascii()
      }
    case 'utf-16le':
    case 'utf-16be': {
      const be = name === 'utf-16be'
      return () => {
        const r = rand(6)
        if (r === 5) return any()
        const unit = r < 2 ? pick([0xd800, 0xdbff, 0xdc00, 0xdfff]) + rand(2) : r < 4 ? rand(0x10000) : rand(0x80)
        return be ? [unit >> 8, unit & 0xff] : [unit & 0xff, unit >> 8]
      }
    }
    case 'gbk':
    case 'gb18030':
      return () => {
        const r = rand(6)
        if (r === 0) return [0x81 + rand(126), 0x30 + rand(10), 0x81 + rand(126), 0x30 + rand(10)]
        if (r === 1) return [pick([0x81, 0x82, 0x84, 0x90, 0xe3, 0xfe]), 0x30 + rand(10), pick([0x81, 0xa4, 0xfe, 0x30, 0x41])]
        if (r === 2) return [0x30 + rand(10)]
        return r === 3 ? ascii() : high()
      }
    case 'iso-2022-jp':
      return () => {
        const r = rand(8)
        if (r < 3) return pick([[ESC, 0x24, 0x42], [ESC, 0x24, 0x40], [ESC, 0x28, 0x42], [ESC, 0x28, 0x4a], [ESC, 0x28, 0x49], [ESC], [ESC, 0x24], [ESC, 0x28], [ESC, 0x24, 0x41]])
        if (r < 6) return [0x21 + rand(94)]
        return r === 6 ? pick([[0x0e], [0x0f], [0x5c], [0x7e], [0x80 + rand(128)], [0x0a]]) : ascii()
      }
    default:
      return () => (rand(3) === 0 ? ascii() : rand(5) === 0 ? any() : high())
  }
}

function randomCases(name, count, maxTokens = 14) {
  const next = tokenSource(name)
  const cases = []
  for (let i = 0; i < count; i++) {
    const bytes = []
    if (rand(20) === 0) bytes.push(...pick(boms).slice(0, 3))
    const tokens = 1 + rand(maxTokens)
    for (let t = 0; t < tokens; t++) bytes.push(...next())
    cases.push(one(name, bytes))
  }
  return cases
}

function multiByteBlocks(name) {
  const blocks = []
  const leadBlocks = (leads) => leads.forEach((lead) => blocks.push(block(name, [lead])))
  switch (name) {
    case 'gbk':
    case 'gb18030':
      leadBlocks(range(0x81, 0xfe))
      for (const b1 of [0x81, 0x84, 0x90, 0xe3, 0xfe])
        for (const b2 of [0x30, 0x35, 0x39]) blocks.push(block(name, [b1, b2]))
      if (name === 'gb18030') {
        // Every four-byte sequence of the Basic Multilingual Plane range, and
        // samples of the rest.
        for (const b1 of range(0x81, 0x84))
          for (const b2 of range(0x30, 0x39))
            for (const b3 of range(0x81, 0xfe)) blocks.push(block(name, [b1, b2, b3], 0x30, 0x39))
        for (const b1 of [0x85, 0x8f, 0x90, 0x91, 0x99, 0xa0, 0xe3, 0xe4, 0xfc, 0xfe])
          for (const b2 of [0x30, 0x32, 0x39])
            for (const b3 of [0x81, 0x82, 0x99, 0xd2, 0xfe]) blocks.push(block(name, [b1, b2, b3], 0x30, 0x39))
        for (const p of [[0x81, 0x30, 0x81], [0x84, 0x31, 0xa4], [0xe3, 0x32, 0x9a], [0x81, 0x35, 0xf4]])
          blocks.push(block(name, p))
      }
      break
    case 'big5':
    case 'euc-kr':
      leadBlocks(range(0x81, 0xfe))
      break
    case 'shift_jis':
      leadBlocks([...range(0x81, 0x9f), ...range(0xe0, 0xfc)])
      break
    case 'euc-jp':
      leadBlocks([0x8e, 0x8f, ...range(0xa1, 0xfe)])
      for (const lead of range(0xa1, 0xfe)) blocks.push(block(name, [0x8f, lead]))
      blocks.push(block(name, [0x8f, 0x41]), block(name, [0x8e, 0x8e]), block(name, [0x8f, 0x8f]))
      break
    case 'iso-2022-jp':
      blocks.push(block(name, [ESC]), block(name, [ESC, 0x24]), block(name, [ESC, 0x28]))
      for (const esc of [[ESC, 0x24, 0x42], [ESC, 0x24, 0x40], [ESC, 0x28, 0x42], [ESC, 0x28, 0x4a], [ESC, 0x28, 0x49]])
        blocks.push(block(name, esc), block(name, [...esc, 0x41]), block(name, [...esc, ESC]))
      for (const lead of [...range(0x21, 0x7e), 0x0e, 0x80, 0xa1]) blocks.push(block(name, [ESC, 0x24, 0x42, lead]))
      for (const lead of [0x21, 0x30, 0x7e]) blocks.push(block(name, [ESC, 0x24, 0x40, lead]))
      blocks.push(block(name, [ESC, 0x24, 0x42, ESC, 0x28, 0x42]), block(name, [ESC, 0x28, 0x4a, ESC, 0x28, 0x49]))
      break
    case 'utf-8':
      leadBlocks(range(0x80, 0xff))
      for (const b1 of range(0xe0, 0xf4))
        for (const b2 of [0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0]) blocks.push(block(name, [b1, b2]))
      for (const b1 of range(0xf0, 0xf5))
        for (const b2 of [0x80, 0x8f, 0x90, 0xbf]) blocks.push(block(name, [b1, b2, 0x80]), block(name, [b1, b2, 0xbf]))
      break
    case 'utf-16le':
      leadBlocks([0x00, 0x41, 0x7f, 0x80, 0xab, 0xfe, 0xff])
      for (const p of [[0x00, 0xd8], [0xff, 0xdb], [0x00, 0xdc], [0x3d, 0xd8, 0x00], [0x00, 0xd8, 0x00, 0xd8]])
        blocks.push(block(name, p))
      break
    case 'utf-16be':
      leadBlocks([0x00, 0x04, 0x4e, 0xd7, 0xd8, 0xdb, 0xdc, 0xdf, 0xe0, 0xfe, 0xff])
      for (const p of [[0xd8, 0x00], [0xdb, 0xff], [0xdc, 0x00], [0xd8, 0x3d, 0xde], [0xd8, 0x00, 0xd8, 0x00]])
        blocks.push(block(name, p))
      break
  }
  return blocks
}

// ---- label lookups -------------------------------------------------------
const labelCases = []
const labelCase = (label) => {
  labelCases.push({ kind: 1, input: utf8(label), output: utf8(labelToName(label)?.toLowerCase() ?? '') })
}
for (const label of allLabels) {
  labelCase(label)
  labelCase(label.toUpperCase())
  labelCase(` \t${label}\n\f\r `)
  labelCase(`${label}\u000b`)
  labelCase(`\u00a0${label}`)
  labelCase(`${label}x`)
  labelCase(label.slice(0, -1))
}
for (const label of ['', ' ', 'utf-9', 'utf_8', 'latin-1', 'x-user-defined ', 'ISO-8859-1\0', 'koi8',
  'unicode', 'utf-16', 'UTF-16', 'ucs-2', 'iso-2022-kr', 'hz-gb-2312', 'csISO2022KR', 'iso-2022-cn-ext',
  'gb_2312', 'GB2312', 'utf-32', 'windows-1252\u0130', 'w\u0130ndows-1252', 'KOI8-\u212a', 'x-mac-roman',
  'ISO-8859-11', 'cp1252', 'macintosh', 'mac']) {
  labelCase(label)
}

// ---- assemble --------------------------------------------------------------
section('#labels', labelCases)
const counts = {}
for (const name of names) {
  const records = [
    block(name, []),
    ...multiByteBlocks(name),
    ...boms.map((b) => one(name, b)),
    one(name, []),
    // The state machines of the multi-byte and UTF encodings get more.
    ...randomCases(name, singleByte.has(name) ? 150 : 1000),
    ...(singleByte.has(name) ? [] : randomCases(name, 30, 200)),
  ]
  const before = total
  section(name, records)
  counts[name] = total - before
}
const out = Buffer.concat([Buffer.from('SEV1', 'latin1'), ...chunks])
writeFileSync(outPath, out)
console.log(`@exodus/bytes ${version}: ${labelCases.length} labels, ${total - labelCases.length} decodes, ${out.length} bytes`)
console.log(counts)
