// Encodes a payload for the host: binary data and arrays travel as they are, everything else as
// JSON text. Inserted into the IPC script as a function expression.
function encodeIpcPayload(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message };
  }
  const data = JSON.stringify(message, (_key, value) => {
    // Only objects are looked at, so that no page-defined hook ever sees a string value.
    if (typeof value !== 'object' || value === null) return value;
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if ('__ORVANE_TO_IPC_KEY__' in value) return value.__ORVANE_TO_IPC_KEY__();
    return value;
  });
  return { contentType: 'application/json', data };
}
