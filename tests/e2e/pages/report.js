// report(value): posts value as JSON to /report on the host this script came from,
// so a page of any origin (the embedded app:// page too) can report to the fake platform.
(function () {
  var target = new URL('/report', document.currentScript.src).href;
  window.report = function (value) {
    return fetch(target, {method: 'POST', headers: {'Content-Type': 'application/json'},
                          body: JSON.stringify(value), keepalive: true});
  };
})();
