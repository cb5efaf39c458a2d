#include "webshell/page_api.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kolmi::webshell {
namespace {

// Runs in the top frame only, before the page's scripts. Everything it relies on is taken
// now, so later page code cannot reach the key by replacing a built-in. Frames below the
// top can reach the message handler but never hold the key, and their calls are refused.
constexpr std::string_view script_head = R"js((function () {
  'use strict';
  var KEY = ')js";
constexpr std::string_view script_tail = R"js(';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.webshell;
  if (!channel || window.__WEBSHELL__) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify, parse = JSON.parse, isView = ArrayBuffer.isView;
  var Uint8 = Uint8Array, Buffer = ArrayBuffer, toText = String, Reject = Promise.reject.bind(Promise);
  var toBase64 = window.btoa.bind(window), fromCodes = String.fromCharCode;
  var defineOwn = Object.defineProperty, isArray = Array.isArray;
  var wellFormed = String.prototype.isWellFormed;
  var call = Function.prototype.call.bind(Function.prototype.call);
  var LONG_TEXT = 65536;
  var listeners = new Map();
  var nextListener = 1;

  function reason(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return toText(error);
  }

  // Script messages carry no typed arrays, so raw bytes go as base64.
  function encode(bytes) {
    var binary = '';
    for (var at = 0; at < bytes.length; at += 0x8000) {
      binary += fromCodes.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return toBase64(binary);
  }

  // Long well-formed texts among the argument object's own values travel beside its JSON, so
  // that a large piece (an installer chunk) is neither escaped nor parsed again on the way.
  // The replacer sees each value as JSON.stringify gives it, and reads it only once.
  function argumentsJson(args) {
    var longTexts = null;
    var json = stringify(args, function (key, value) {
      if (this !== args || typeof value !== 'string' || value.length < LONG_TEXT || !call(wellFormed, value)) {
        return value;
      }
      longTexts = longTexts || {};
      defineOwn(longTexts, key, {value: value, enumerable: true, writable: true, configurable: true});
      return undefined;
    });
    return [json, longTexts];
  }

  // A call is one text, which crosses to the native side much faster than an array: the
  // command as a JSON string, the key, then the arguments (JSON; "~" and base64 for raw bytes;
  // "+" and JSON when long texts come beside it as a second item).
  function invoke(command, args) {
    var message;
    try {
      if (args === undefined) args = {};
      var head = stringify(toText(command)) + KEY;
      if (args instanceof Buffer) {
        message = head + '~' + encode(new Uint8(args));
      } else if (isView(args)) {
        message = head + '~' + encode(new Uint8(args.buffer, args.byteOffset, args.byteLength));
      } else if (wellFormed && args !== null && typeof args === 'object' && !isArray(args)) {
        var split = argumentsJson(args);
        message = split[1] ? [head + '+' + split[0], split[1]] : head + split[0];
      } else {
        message = head + stringify(args);
      }
    } catch (error) {
      return Reject(reason(error));
    }
    return post(message).then(function (text) { return parse(text); },
                              function (error) { throw reason(error); });
  }

  function unlisten(event, id) {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', {event: event, eventId: id});
  }

  function listen(event, handler) {
    var id = nextListener++;
    listeners.set(id, {event: event, handler: handler});
    return invoke('plugin:event|listen', {event: event, handler: id}).then(
      function () { return function () { return unlisten(event, id); }; },
      function (error) { listeners.delete(id); throw error; });
  }

  function emit(event, payload) { return invoke('plugin:event|emit', {event: event, payload: payload}); }
  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', {target: target, event: event, payload: payload});
  }

  function deliver(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({event: event, id: id, payload: payload});
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    });
  }

  Object.defineProperty(window, '__WEBSHELL__', {
    value: Object.freeze({invoke: invoke, listen: listen, unlisten: unlisten, emit: emit, emitTo: emitTo,
                          _deliver: deliver}),
    writable: false, enumerable: false, configurable: false
  });
})();
)js";

}  // namespace

std::string new_channel_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Without randomness the channel's proof would be guessable: better not to run.
      std::perror("webshell: no random bytes for the page channel");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string key;
  char digits[3];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    key += digits;
  }
  return key;
}

std::string page_api_script(std::string_view key) {
  std::string script(script_head);
  script += key;
  script += script_tail;
  return script;
}

}  // namespace kolmi::webshell
