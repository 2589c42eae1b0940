// The page's side of the host: the game hands every ad, toast and quit call to
// window.armybattleHost.call(method, args). Returning true takes the call: the
// page (a web ad SDK, say) shows what it wants and later answers the game with
// notices through armybattleHost.notice(object, method, json), as the phone
// SDK does. Returning false leaves the call to the game's built-in stand-ins,
// which show a stand-in ad card and answer with the host notices themselves.
//
// A page that plugs in its own SDK replaces `call` before the game starts:
//   window.armybattleHost.call = function (method, args) { ...; return true; };
(function () {
  'use strict';
  var host = window.armybattleHost || {};
  if (typeof host.call !== 'function') {
    host.call = function (method, args) {
      return false;
    };
  }
  // Queues a host notice for the scene object `object` (delivered next frame).
  host.notice = function (object, method, json) {
    var M = window.Module;
    if (!M || !M.ccall) return false;
    var text = typeof json === 'string' ? json : JSON.stringify(json);
    M.ccall('armybattle_host_notice', null, ['string', 'string', 'string'], [String(object), String(method), text]);
    return true;
  };
  window.armybattleHost = host;
})();
