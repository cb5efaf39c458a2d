// A minimal top-frame window for running the page script in a bare JavaScript engine.
// Everything the script touches is recorded in `fake`; tests change `fake` before the
// script runs. URL is a small stand-in for absolute addresses of the form
// scheme://host[:port]/path?query#fragment: the real parser is exercised in the browser.
var window = this;
window.top = window;

var fake = {
  calls: [],
  replaced: [],
  posted: [],
  listeners: [],
  // How `tts_available` answers: 'true', 'false', 'reject', 'pending', 'throw', 'plain'.
  tts: 'true',
  pending: [],
  // How session storage behaves: 'ok', 'throw' (access refused), 'refuse-write', 'missing'.
  storageMode: 'ok',
  storage: {},
  now: 1700000000000,
};

window.__WEBSHELL__ = {
  invoke: function (command, args) {
    fake.calls.push([command, args]);
    if (command !== 'tts_available') {
      return Promise.reject('refused');
    }
    switch (fake.tts) {
      case 'true': return Promise.resolve(true);
      case 'false': return Promise.resolve(false);
      case 'reject': return Promise.reject('Command tts_available not allowed by ACL');
      case 'throw': throw new Error('channel gone');
      case 'plain': return true;
      default: return new Promise(function (resolve) { fake.pending.push(resolve); });
    }
  },
};

window.location = {
  href: 'https://app.example.test/app/inbox',
  origin: 'https://app.example.test',
  replace: function (address) { fake.replaced.push(String(address)); },
};
window.document = {referrer: ''};

Object.defineProperty(window, 'sessionStorage', {
  get: function () {
    if (fake.storageMode === 'throw') {
      throw new Error('SecurityError');
    }
    if (fake.storageMode === 'missing') {
      return null;
    }
    return {
      getItem: function (key) {
        return Object.prototype.hasOwnProperty.call(fake.storage, key) ? fake.storage[key] : null;
      },
      setItem: function (key, value) {
        if (fake.storageMode === 'refuse-write') {
          throw new Error('QuotaExceededError');
        }
        fake.storage[key] = String(value);
      },
    };
  },
});

Date.now = function () { return fake.now; };

window.addEventListener = function (type, listener) {
  fake.listeners.push({type: type, listener: listener});
};
window.postMessage = function (data, targetOrigin) {
  fake.posted.push({to: 'window', data: data, origin: targetOrigin});
};

function frame(name) {
  return {
    postMessage: function (data, targetOrigin) {
      fake.posted.push({to: name, data: data, origin: targetOrigin});
    },
  };
}

// Delivers one "message" event to every listener, as the browser would.
function deliver(data, origin, source) {
  var event = {data: data, origin: origin, source: source === undefined ? null : source};
  fake.listeners.forEach(function (entry) {
    if (entry.type === 'message') {
      entry.listener(event);
    }
  });
}

function resolvePending(answer) {
  var waiting = fake.pending;
  fake.pending = [];
  waiting.forEach(function (resolve) { resolve(answer); });
}

var SPECIAL_PORTS = {'http:': '80', 'https:': '443', 'ws:': '80', 'wss:': '443', 'ftp:': '21'};

function URLSearchParamsStandIn(url) {
  this.url = url;
  this.list = url.search.slice(1).split('&').filter(function (part) { return part !== ''; })
      .map(function (part) {
        var at = part.indexOf('=');
        var key = at === -1 ? part : part.slice(0, at);
        var value = at === -1 ? '' : part.slice(at + 1);
        var decode = function (text) { return decodeURIComponent(text.replace(/\+/g, ' ')); };
        return [decode(key), decode(value)];
      });
}
URLSearchParamsStandIn.prototype.has = function (key) {
  return this.list.some(function (pair) { return pair[0] === key; });
};
URLSearchParamsStandIn.prototype.set = function (key, value) {
  var at = -1;
  this.list = this.list.filter(function (pair, index) {
    if (pair[0] !== key) {
      return true;
    }
    if (at === -1) {
      at = index;
      return true;
    }
    return false;
  });
  if (at === -1) {
    this.list.push([key, String(value)]);
  } else {
    this.list[at] = [key, String(value)];
  }
  var encode = function (text) { return encodeURIComponent(text).replace(/%20/g, '+'); };
  this.url.search = '?' + this.list.map(function (pair) {
    return encode(pair[0]) + '=' + encode(pair[1]);
  }).join('&');
};

function URLStandIn(text) {
  var parts = /^([A-Za-z][A-Za-z0-9+.-]*:)(?:\/\/([^\/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/
      .exec(String(text));
  if (!parts) {
    throw new TypeError('Invalid URL');
  }
  this.protocol = parts[1].toLowerCase();
  var special = Object.prototype.hasOwnProperty.call(SPECIAL_PORTS, this.protocol);
  var authority = /^([^:]*)(?::(\d*))?$/.exec(parts[2] === undefined ? '' : parts[2]);
  if (!authority || (special && authority[1] === '')) {
    throw new TypeError('Invalid URL');
  }
  this.hasAuthority = parts[2] !== undefined;
  this.hostname = authority[1].toLowerCase();
  var port = authority[2] === undefined ? '' : authority[2];
  this.port = special && port === SPECIAL_PORTS[this.protocol] ? '' : port;
  this.pathname = parts[3] === '' && special ? '/' : parts[3];
  this.search = parts[4] === undefined || parts[4] === '?' ? '' : parts[4];
  this.hash = parts[5] === undefined || parts[5] === '#' ? '' : parts[5];
  this.searchParams = new URLSearchParamsStandIn(this);
}
Object.defineProperty(URLStandIn.prototype, 'host', {
  get: function () { return this.hostname + (this.port === '' ? '' : ':' + this.port); },
});
Object.defineProperty(URLStandIn.prototype, 'href', {
  get: function () {
    return this.protocol + (this.hasAuthority ? '//' + this.host : '') + this.pathname +
        this.search + this.hash;
  },
});
window.URL = URLStandIn;
