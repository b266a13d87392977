// Encodes a payload for the host: binary data and arrays travel as they are, everything else as
// JSON text. Inserted into the IPC script as a function expression.
//
// The built-ins it relies on are taken when the IPC script runs, before any page script, and
// binary data is recognised by what it is, not by its prototype: whatever a page patches or
// passes, the body is an array, an ArrayBuffer or a view of one, or text. A Blob in particular
// never travels as a body.
(() => {
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const byteLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const getPrototypeOf = Object.getPrototypeOf;
  const objectPrototype = Object.prototype;
  const isArrayBuffer = (value) => {
    try {
      apply(byteLength, value, []);
      return true;
    } catch (_) {
      return false;
    }
  };

  // Only an object can be binary data. The brand check throws for everything else, which costs
  // more than the rest of a small call, so a plain object (the usual payload) skips it: whatever
  // has Object.prototype as its prototype travels as JSON text.
  const isBinary = (value) =>
    typeof value === 'object' &&
    value !== null &&
    (isView(value) ||
      isArray(value) ||
      (getPrototypeOf(value) !== objectPrototype && isArrayBuffer(value)));

  // Only objects are looked at, so that no page-defined hook ever sees a string value.
  const replacer = (_key, value) => {
    if (typeof value !== 'object' || value === null) return value;
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if ('__ORVANE_TO_IPC_KEY__' in value) return value.__ORVANE_TO_IPC_KEY__();
    return value;
  };

  return function encodeIpcPayload(message) {
    if (isBinary(message)) {
      return { contentType: 'application/octet-stream', data: message };
    }
    return { contentType: 'application/json', data: stringify(message, replacer) };
  };
})()
