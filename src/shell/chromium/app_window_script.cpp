#include "shell/chromium/app_window_script.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvallin::shell::chromium {
namespace {

// Runs before any page script in the app's top frame. Chromium lets an app window's page cancel
// every browser shortcut, so cancelling the default action is enough; the page's own handlers
// still see the events.
constexpr std::string_view kScript = R"JS((() => {
  if (window.top !== window || location.origin !== @APP_ORIGIN@) return;
  const developerTools = @DEVELOPER_TOOLS@;

  // Browser commands by physical key, so they are caught whatever the keyboard layout.
  const withControl = new Set([
    'Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0',  // zoom
    'KeyN', 'KeyT', 'KeyP', 'KeyS', 'KeyO', 'KeyU', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyD', 'KeyE', 'KeyL',
  ]);
  const withControlShift = new Set(['KeyN', 'KeyT', 'KeyB', 'KeyO', 'KeyG', 'KeyW', 'Delete']);
  const developerKeys = new Set(['KeyI', 'KeyJ', 'KeyC', 'KeyK', 'KeyM']);
  const alone = new Set(['F3', 'F6', 'F7', 'BrowserBack', 'BrowserForward', 'BrowserHome', 'BrowserSearch', 'BrowserFavorites']);
  const isBrowserShortcut = (e) => {
    const control = e.ctrlKey || e.metaKey;
    if (e.code === 'F12') return !developerTools;
    if (control && e.shiftKey && developerKeys.has(e.code)) return !developerTools;
    if (control && e.shiftKey && withControlShift.has(e.code)) return true;
    if (control && !e.altKey && withControl.has(e.code)) return true;
    if (e.altKey && !control && ['ArrowLeft', 'ArrowRight', 'Home'].includes(e.code)) return true;
    return alone.has(e.code) || alone.has(e.key);
  };
  window.addEventListener('keydown', (e) => { if (isBrowserShortcut(e)) e.preventDefault(); }, true);

  // No zoom by Ctrl+wheel or a touchpad's pinch (which arrives as Ctrl+wheel).
  window.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { capture: true, passive: false });

  // A mouse's back and forward buttons.
  const sideButton = (e) => { if (e.button === 3 || e.button === 4) e.preventDefault(); };
  for (const type of ['mousedown', 'mouseup', 'auxclick']) window.addEventListener(type, sideButton, true);

  // Chromium's own menu only where it offers editing: on editable text and on a selection.
  const editable = (node) => {
    const element = node instanceof Element ? node : node && node.parentElement;
    if (!element) return false;
    if (element.isContentEditable || element instanceof HTMLTextAreaElement) return true;
    return element instanceof HTMLInputElement && !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(element.type);
  };
  window.addEventListener('contextmenu', (e) => {
    const selection = window.getSelection();
    if (!developerTools && !editable(e.target) && (!selection || selection.isCollapsed)) e.preventDefault();
  }, true);

  // The page never prints: there is no print dialog in the app.
  window.print = () => {};
})();
)JS";

}  // namespace

std::string app_window_script(const std::string& app_origin, bool developer_tools) {
  std::string script(kScript);
  const auto replace = [&script](std::string_view name, const std::string& value) {
    script.replace(script.find(name), name.size(), value);
  };
  replace("@APP_ORIGIN@", nlohmann::json(app_origin).dump());
  replace("@DEVELOPER_TOOLS@", developer_tools ? "true" : "false");
  return script;
}

}  // namespace korvallin::shell::chromium
