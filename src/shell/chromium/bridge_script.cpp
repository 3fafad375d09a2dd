#include "shell/chromium/bridge_script.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/bridge_message.hpp"
#include "shell/media_files.hpp"

namespace korvallin::shell::chromium {
namespace {

// @NAME@ placeholders become JSON literals below; the script itself is fixed text.
constexpr std::string_view kScript = R"JS((() => {
  const post = globalThis[@BINDING@];
  try { delete globalThis[@BINDING@]; } catch (_) {}
  if (typeof post !== 'function' || window.top !== window || location.origin !== @APP_ORIGIN@) return;

  const pending = new Map();
  const callbacks = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextCallback = 1;
  // Built once, before any page script could replace JSON.stringify and see the key.
  const keyPart = '{"key":' + JSON.stringify(@KEY@) + ',"id":';
  const head = (id, kind) => keyPart + id + ',"kind":"' + kind + '"';
  const notify = (kind, extra) => post(head(0, kind) + (extra || '') + '}');

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const argsPart = (args) => {
    if (args instanceof ArrayBuffer) return ',"raw":"' + toBase64(new Uint8Array(args)) + '"';
    if (ArrayBuffer.isView(args)) return ',"raw":"' + toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) + '"';
    return ',"args":' + (args === undefined ? 'null' : JSON.stringify(args));
  };

  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = nextCall++;
    let message;
    try {
      message = head(id, 'invoke') + ',"cmd":' + JSON.stringify(String(cmd)) + argsPart(args) + '}';
    } catch (error) {
      reject('invalid args for command ' + cmd + ': ' + error);
      return;
    }
    if (message.length > @MAX_BYTES@) {
      reject('bridge message of ' + message.length + ' bytes exceeds the limit of ' + @MAX_BYTES@ + ' bytes');
      return;
    }
    pending.set(id, { resolve, reject });
    post(message);
  });

  const transformCallback = (cb, once) => {
    const id = nextCallback++;
    callbacks.set(id, { cb, once: !!once });
    return id;
  };
  const runCallback = (id, payload) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try { entry.cb(payload); } catch (error) { console.error(error); }
  };
  const listen = (event, cb) => {
    const id = transformCallback(cb, false);
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(id);
    return Promise.resolve(() => {
      callbacks.delete(id);
      const ids = listeners.get(event);
      if (ids) ids.delete(id);
    });
  };

  // Taken before any page script could replace it.
  const fetchAnswer = window.fetch.bind(window);
  const deliver = (message) => {
    if (message.kind === 'answer') {
      const call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      const settle = message.ok ? call.resolve : call.reject;
      if (Array.isArray(message.fetch)) {
        // A big answer waits at the app origin in parts, each fetched once; the whole is parsed from their text.
        const part = (url) => fetchAnswer(url, { cache: 'no-store' })
          .then((response) => (response.ok ? response.text() : Promise.reject(new Error('status ' + response.status))));
        Promise.all(message.fetch.map(part))
          .then((parts) => JSON.parse(parts.join('')))
          .then(settle, (error) => call.reject('invalid answer: ' + error));
        return;
      }
      let value;
      try { value = JSON.parse(message.value); } catch (error) { call.reject('invalid answer: ' + error); return; }
      settle(value);
    } else if (message.kind === 'event') {
      for (const id of [...(listeners.get(message.event) || [])]) runCallback(id, message.payload);
    }
  };
  Object.defineProperty(window, @DELIVER@, { value: deliver });

  const convertFileSrc = (path) => @APP_ORIGIN@ + @MEDIA_PREFIX@ + encodeURIComponent(String(path));
  Object.defineProperty(window, '__KORVALLIN_IPC__', {
    value: Object.freeze({ invoke, transformCallback, listen, convertFileSrc }),
  });

  // Links that leave the app origin open in the user's browser, never in this window.
  const isAppUrl = (url) => { try { return new URL(url, location.href).origin === @APP_ORIGIN@; } catch (_) { return false; } };
  const openOutside = (url) => notify('open', ',"url":' + JSON.stringify(String(url)));
  window.open = (url) => {
    if (url === undefined || url === null || url === '') return null;
    let absolute;
    try { absolute = new URL(String(url), location.href).href; } catch (_) { return null; }
    if (!isAppUrl(absolute)) openOutside(absolute);
    return null;
  };
  const onLinkClick = (event) => {
    if (event.defaultPrevented || (event.type === 'auxclick' && event.button !== 1)) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const external = !isAppUrl(link.href);
    const newWindow = (link.target && link.target !== '_self') || event.type === 'auxclick' || event.shiftKey || event.ctrlKey;
    if (!external && !newWindow) return;
    event.preventDefault();
    if (external) openOutside(link.href);
  };
  window.addEventListener('click', onLinkClick);
  window.addEventListener('auxclick', onLinkClick);

  // The window system knows no minimum size here: the host restores it after a resize below it.
  window.addEventListener('resize', () => {
    if (window.innerWidth < @MIN_WIDTH@ || window.innerHeight < @MIN_HEIGHT@) notify('resized');
  });
  // The window's caption is the configured title, whatever the page's <title> says.
  document.addEventListener('DOMContentLoaded', () => { document.title = @TITLE@; });
})();
)JS";

void replace_all(std::string& text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

}  // namespace

std::string bridge_script(const BridgeScriptParams& params) {
  using nlohmann::json;
  std::string script(kScript);
  replace_all(script, "@MEDIA_PREFIX@", json(std::string(kMediaPathPrefix)).dump());
  replace_all(script, "@APP_ORIGIN@", json(params.app_origin).dump());
  replace_all(script, "@BINDING@", json(params.binding_name).dump());
  replace_all(script, "@DELIVER@", json(params.deliver_name).dump());
  replace_all(script, "@MAX_BYTES@", std::to_string(kMaxBridgeMessageBytes));
  replace_all(script, "@MIN_WIDTH@", std::to_string(params.min_width));
  replace_all(script, "@MIN_HEIGHT@", std::to_string(params.min_height));
  replace_all(script, "@TITLE@", json(params.title).dump());
  replace_all(script, "@KEY@", json(params.key).dump());
  return script;
}

std::string random_token() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  std::string token;
  for (const auto b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

std::string deliver_function(const std::string& deliver_name) {
  return fmt::format("function (message) {{ window[{}](message); }}", nlohmann::json(deliver_name).dump());
}

}  // namespace korvallin::shell::chromium
