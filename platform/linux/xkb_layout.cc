#include "platform/linux/xkb_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace morvane {
namespace {

struct ContextFree {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

std::string FirstOf(const std::string& list) { return list.substr(0, list.find(',')); }

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// libxkbcommon reports unknown layouts and odd keymaps on standard error;
// morvane's own output stays what it says.
void Quiet(xkb_context* /*context*/, xkb_log_level /*level*/, const char* /*format*/, va_list /*args*/) {}

struct StateFree {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The character the key at XKB keycode types in state, if it is a visible
// one.
std::string TypedAt(xkb_state* state, xkb_keycode_t keycode) {
  return VisibleCharacter(xkb_state_key_get_utf32(state, keycode));
}

}  // namespace

std::optional<XkbRuleNames> XkbNamesOfEnvironment(const char* (*getValue)(const char* name)) {
  const auto value = [getValue](const char* name) {
    const char* text = getValue(name);
    return std::string(text != nullptr ? text : "");
  };
  XkbRuleNames names;
  names.layout = value("XKB_DEFAULT_LAYOUT");
  if (names.layout.empty()) return std::nullopt;
  names.rules = value("XKB_DEFAULT_RULES");
  names.model = value("XKB_DEFAULT_MODEL");
  names.variant = value("XKB_DEFAULT_VARIANT");
  names.options = value("XKB_DEFAULT_OPTIONS");
  return names;
}

std::string XkbLayoutName(const XkbRuleNames& names) {
  const std::string layout = FirstOf(names.layout);
  const std::string variant = FirstOf(names.variant);
  return variant.empty() ? layout : layout + "(" + variant + ")";
}

KeyboardLayout CompileXkbLayout(const XkbRuleNames& names, const std::string& source) {
  KeyboardLayout layout;
  // Only the layout in use: the others of a list would only slow the compile.
  const std::string first = FirstOf(names.layout);
  const std::string variant = FirstOf(names.variant);
  if (first.empty()) return layout;
  const std::unique_ptr<xkb_context, ContextFree> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!context) return layout;
  xkb_context_set_log_fn(context.get(), Quiet);
  const xkb_rule_names rules = {OrNull(names.rules), OrNull(names.model), first.c_str(), OrNull(variant),
                                OrNull(names.options)};
  const std::unique_ptr<xkb_keymap, KeymapFree> keymap(
      xkb_keymap_new_from_names(context.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS));
  // An unknown layout or variant compiles into no keymap.
  if (!keymap || xkb_keymap_num_layouts(keymap.get()) == 0) return layout;
  const std::unique_ptr<xkb_state, StateFree> plain(xkb_state_new(keymap.get()));
  const std::unique_ptr<xkb_state, StateFree> shift(xkb_state_new(keymap.get()));
  if (!plain || !shift) return layout;
  const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
  if (shiftIndex != XKB_MOD_INVALID) xkb_state_update_mask(shift.get(), 1u << shiftIndex, 0, 0, 0, 0, 0);
  for (const int32_t usage : TypingUsages()) {
    const auto keycode = static_cast<xkb_keycode_t>(*EvdevCodeOfUsage(usage) + 8);
    const std::string typed = TypedAt(plain.get(), keycode);
    if (!typed.empty()) layout.typed[usage] = typed;
    const std::string shifted = TypedAt(shift.get(), keycode);
    if (!shifted.empty() && shiftIndex != XKB_MOD_INVALID) layout.shifted[usage] = shifted;
  }
  layout.name = XkbLayoutName(names);
  layout.source = source;
  return layout;
}

}  // namespace morvane
