// Runs in the top frame of every panel window at document start, before the page's own
// scripts. Two independent parts, each in its own closure, each run at most once per
// document, neither ever throwing into the page.

// Speech bridge: answers the panel's "kolmi.tts." messages with the shell's speech commands.
(function () {
  'use strict';
  try {
    if (window.__KOLMI_DESKTOP_BRIDGE_INSTALLED__) {
      return;
    }
    window.__KOLMI_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__KOLMI_DESKTOP__ = true;

    // Taken now, before any page script could replace them.
    var URLCtor = window.URL;
    var PromiseCtor = window.Promise;

    var PLATFORM_DOMAIN = '@PLATFORM_DOMAIN@';
    var PREFIX = 'kolmi.tts.';
    var MAX_TEXT = 400;
    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    var noop = function () {};

    function isTrustedOrigin(origin) {
      if (typeof origin !== 'string') {
        return false;
      }
      if (origin === window.location.origin) {
        return true;
      }
      var host;
      try {
        host = new URLCtor(origin).hostname;
      } catch (e) {
        return false;
      }
      var suffix = '.' + PLATFORM_DOMAIN;
      return host === PLATFORM_DOMAIN ||
          host.slice(-suffix.length) === suffix ||
          host === 'localhost' || host === '127.0.0.1';
    }

    // The page API is looked up at each call: the framework's script may run after this one.
    function invoke(command, args) {
      try {
        var api = window.__WEBSHELL__;
        if (!api || typeof api.invoke !== 'function') {
          return null;
        }
        return api.invoke(command, args);
      } catch (e) {
        return null;
      }
    }

    function isThenable(value) {
      try {
        return !!value && typeof value.then === 'function';
      } catch (e) {
        return false;
      }
    }

    // Fire and forget: a failing command must not surface as an unhandled rejection.
    function invokeQuietly(command, args) {
      var result = invoke(command, args);
      if (isThenable(result)) {
        PromiseCtor.resolve(result).then(noop, noop);
      }
    }

    // Asks the shell once per document; while that first answer is outstanding, speech
    // counts as unavailable.
    function probeNativeTts() {
      if (nativeTtsProbed) {
        return PromiseCtor.resolve(nativeTtsAvailable);
      }
      nativeTtsProbed = true;
      var result = invoke('tts_available', {});
      if (!isThenable(result)) {
        nativeTtsAvailable = false;
        return PromiseCtor.resolve(false);
      }
      return PromiseCtor.resolve(result).then(function (answer) {
        nativeTtsAvailable = !!answer;
        return nativeTtsAvailable;
      }, function () {
        nativeTtsAvailable = false;
        return false;
      });
    }

    // The cut at MAX_TEXT code units can split a surrogate pair; a lone surrogate has no
    // UTF-8 form, so it is sent as U+FFFD rather than failing on the way to the shell.
    function wellFormed(text) {
      // In unicode mode a whole pair is one code point, so only lone halves match.
      return text.replace(/[\uD800-\uDFFF]/gu, '\uFFFD');
    }

    function speakText(data) {
      var text = data.text;
      if (typeof text !== 'string') {
        return '';
      }
      return wellFormed(text.slice(0, MAX_TEXT)).trim();
    }

    function speak(data) {
      var text = speakText(data);
      if (text === '') {
        return;
      }
      var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
      var rate = data.rate;
      if (typeof rate !== 'number' || !(rate > 0 && rate <= 2)) {
        rate = 1.0;
      }
      probeNativeTts().then(function (available) {
        if (available) {
          invokeQuietly('tts_speak', {text: text, lang: lang, rate: rate});
        }
      }).then(noop, noop);
    }

    function stop() {
      if (nativeTtsAvailable) {
        invokeQuietly('tts_stop', {});
      }
    }

    function ping(event) {
      var source = event.source || window;
      var targetOrigin = event.origin === 'null' ? '*' : event.origin;
      probeNativeTts().then(function (available) {
        if (!available) {
          return;
        }
        try {
          source.postMessage({type: 'kolmi.tts.pong'}, targetOrigin);
        } catch (e) {
          // The sender may have gone away or navigated elsewhere.
        }
      }).then(noop, noop);
    }

    function onMessage(event) {
      try {
        var data = event.data;
        if (!data) {
          return;
        }
        var type = data.type;
        if (typeof type !== 'string' || type.slice(0, PREFIX.length) !== PREFIX) {
          return;
        }
        if (!isTrustedOrigin(event.origin)) {
          return;
        }
        if (type === 'kolmi.tts.speak') {
          speak(data);
        } else if (type === 'kolmi.tts.stop') {
          stop();
        } else if (type === 'kolmi.tts.ping') {
          ping(event);
        }
      } catch (e) {
        // A malformed message is dropped.
      }
    }

    window.addEventListener('message', onMessage);
  } catch (e) {
    // The page runs on without the bridge and keeps its own fallback speech.
  }
})();

// Launcher guard: sends the window back to its start address when other applications on the
// platform's origin have moved it to the launcher, with a limit on repeated bounces.
(function () {
  'use strict';
  try {
    if (window.__QK_SCOPE_GUARD__) {
      return;
    }
    window.__QK_SCOPE_GUARD__ = true;

    var URLCtor = window.URL;
    var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'kolmi_sso', 'signin', 'login', 'ticket'];
    var LAUNCHER_ENTRIES = ['', '/', '/index.html', '/index.htm', '/home'];
    var BOUNCE_KEY = 'kolmi.scope.bounce';
    var BOUNCE_WINDOW_MS = 15000;
    var MAX_STORED_BOUNCES = 3;
    var MAX_COUNTED_BOUNCES = 2;

    function parse(text) {
      if (typeof text !== 'string') {
        return null;
      }
      try {
        return new URLCtor(text);
      } catch (e) {
        return null;
      }
    }

    // URL.origin is "null" for schemes without an origin, so compare the parts themselves.
    function sameOrigin(a, b) {
      return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
    }

    function isLauncherEntry(path) {
      return LAUNCHER_ENTRIES.indexOf(path) !== -1;
    }

    function hasKeepParam(url) {
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (url.searchParams.has(KEEP_PARAMS[i])) {
          return true;
        }
      }
      return false;
    }

    function scopeTarget(start, here, referrer) {
      try {
        var startUrl = parse(start);
        var hereUrl = parse(here);
        if (!startUrl || !hereUrl || !sameOrigin(startUrl, hereUrl)) {
          return '';
        }
        var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
        if (!panel) {
          return '';
        }
        var ownPath = '/app/' + panel[1];
        if (ownPath === '/app/browser') {
          return '';
        }
        var herePath = hereUrl.pathname;
        if (herePath === ownPath || herePath.slice(0, ownPath.length + 1) === ownPath + '/') {
          return '';
        }
        if (hasKeepParam(hereUrl)) {
          return '';
        }
        if (isLauncherEntry(herePath)) {
          return startUrl.href;
        }
        var referrerUrl = referrer === '' ? null : parse(referrer);
        if (referrerUrl && sameOrigin(referrerUrl, startUrl) && isLauncherEntry(referrerUrl.pathname)) {
          return startUrl.href;
        }
        return '';
      } catch (e) {
        return '';
      }
    }

    window.__qkScopeTarget = scopeTarget;

    function readReferrer() {
      try {
        var referrer = document.referrer;
        return typeof referrer === 'string' ? referrer : '';
      } catch (e) {
        return '';
      }
    }

    // Count kept in session storage. Returns false when storage cannot be used.
    function bounceByStorage(target) {
      var count = 0;
      var now = Date.now();
      try {
        var storage = window.sessionStorage;
        var stored = storage.getItem(BOUNCE_KEY);
        if (stored) {
          var record = JSON.parse(stored);
          if (record !== null && typeof record === 'object' && typeof record.t === 'number' &&
              now - record.t < BOUNCE_WINDOW_MS && typeof record.n === 'number') {
            count = record.n | 0;
          }
        }
        if (count >= MAX_STORED_BOUNCES) {
          return true;
        }
        storage.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: now}));
      } catch (e) {
        return false;
      }
      window.location.replace(target);
      return true;
    }

    // Fallback count carried in the address itself.
    function bounceByAddress(here, target) {
      var match = /[?&]qkb=(\d*)/.exec(here);
      var seen = match ? Number(match[1]) | 0 : 0;
      if (seen >= MAX_COUNTED_BOUNCES) {
        return;
      }
      try {
        var url = new URLCtor(target);
        url.searchParams.set('qkb', String(seen + 1));
        window.location.replace(url.href);
      } catch (e) {
        // Stay where we are.
      }
    }

    if (window.top !== window) {
      return;
    }
    var start = window.__QK_PANEL_URL;
    if (typeof start !== 'string' || start === '') {
      return;
    }
    var here = String(window.location.href);
    var target = scopeTarget(start, here, readReferrer());
    if (target === '') {
      return;
    }
    if (!bounceByStorage(target)) {
      bounceByAddress(here, target);
    }
  } catch (e) {
    // The guard gives up silently; the page is untouched.
  }
})();
