// IPC sender: `__ORVANE_INTERNALS__.postMessage(message)` sends one invocation to the host, by a
// fetch of the `ipc` scheme first and by the message bridge once a fetch has failed.
//
// The invoke key lives only in this closure. It is never stored in an object that page script can
// reach: the fetch headers and init objects have no prototype, the built-ins are taken before page
// script runs, and on the message path the key is appended to the already encoded text.
(function () {
  const invokeKey = __TEMPLATE_invoke_key__;
  const osName = __TEMPLATE_os_name__;
  const channelFetchCommand = __TEMPLATE_channel_fetch_command__;
  const encodeIpcPayload = __RAW_payload_encoder__;

  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encodeComponent = encodeURIComponent;
  const ownKeys = Object.keys;
  const internals = window.__ORVANE_INTERNALS__;

  // Platforms whose web view serves the `ipc` scheme to fetch; the channel-data fetch may try it on
  // every platform.
  const fetchPlatforms = { __proto__: null, macos: true, linux: true };
  const bridgeHeaders = ['content-type', 'orvane-callback', 'orvane-error', 'orvane-invoke-key'];

  // The key as the last member of a posted message, written once.
  const keyMember = '"__ORVANE_INVOKE_KEY__":' + stringify(invokeKey);

  let fetchFailed = false;

  function fetchAllowed(cmd) {
    return !fetchFailed && (fetchPlatforms[osName] === true || cmd === channelFetchCommand);
  }

  // The body as its content type up to the first comma says; the host's JSON needs no cutting.
  function readBody(response, headers) {
    let contentType = headers.get('content-type');
    if (contentType === 'application/json') return response.json();
    contentType = (contentType || '').split(',')[0];
    if (contentType === 'application/json') return response.json();
    if (contentType === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  // The URL of each command, made once: a page calls a handful of commands again and again. A
  // prototype-less object, so that no page-defined built-in sees or chooses where a call goes; at
  // most `maxCachedUrls` of them, so that a page inventing names cannot grow it without end. Only
  // a string is kept: anything else is converted once, by encodeURIComponent, as it always was.
  const commandUrls = { __proto__: null };
  const maxCachedUrls = 256;
  let cachedUrls = 0;
  function urlOf(cmd) {
    if (typeof cmd !== 'string') return 'ipc://localhost/' + encodeComponent(cmd);
    let url = commandUrls[cmd];
    if (url === undefined) {
      url = 'ipc://localhost/' + encodeComponent(cmd);
      if (cachedUrls < maxCachedUrls) {
        commandUrls[cmd] = url;
        cachedUrls++;
      }
    }
    return url;
  }

  function bridgeHeadersWith(extra, contentType, callback, error) {
    const headers = { __proto__: null };
    for (const name of ownKeys(extra)) {
      if (!bridgeHeaders.includes(String(name).toLowerCase())) headers[name] = extra[name];
    }
    headers['Content-Type'] = contentType;
    headers['Orvane-Callback'] = String(callback);
    headers['Orvane-Error'] = String(error);
    headers['Orvane-Invoke-Key'] = invokeKey;
    return headers;
  }

  function sendByFetch(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = encodeIpcPayload(payload);
    const extra = options && options.headers;
    const headers =
      extra && typeof extra === 'object'
        ? bridgeHeadersWith(extra, contentType, callback, error)
        : {
            __proto__: null,
            'Content-Type': contentType,
            'Orvane-Callback': String(callback),
            'Orvane-Error': String(error),
            'Orvane-Invoke-Key': invokeKey,
          };
    const failed = (reason) => {
      console.warn(
        'IPC custom protocol failed, Orvane will now use the postMessage interface instead',
        reason,
      );
      fetchFailed = true;
      sendByMessage(message);
    };
    // One reaction for the response and one for its body: the callback to run is known once the
    // response's headers are in, and a body that cannot be read fails over as a failed fetch does.
    nativeFetch(urlOf(cmd), { __proto__: null, method: 'POST', body: data, headers }).then(
      (response) => {
        let body;
        let id;
        try {
          const responseHeaders = response.headers;
          id = responseHeaders.get('Orvane-Response') === 'ok' ? callback : error;
          body = readBody(response, responseHeaders);
        } catch (reason) {
          failed(reason);
          return undefined;
        }
        return body.then((value) => internals.runCallback(id, value), failed);
      },
      failed,
    );
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const encoded = encodeIpcPayload({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: fetchFailed },
      payload,
    }).data;
    const separator = encoded.length > 2 ? ',' : '';
    window.ipc.postMessage(encoded.slice(0, -1) + separator + keyMember + '}');
  }

  function postMessage(message) {
    if (fetchAllowed(message.cmd)) sendByFetch(message);
    else sendByMessage(message);
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage });
})();
