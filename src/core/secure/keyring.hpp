// The data key's entry in the desktop keyring (Secret Service, through libsecret).
#pragma once

#include <optional>

#include "core/secure/data_key.hpp"

namespace korvallin {

struct KeyringLookup {
  // A Secret Service took the request; false without a session bus or keyring daemon.
  bool answered = false;
  // Our entry, when the keyring holds a well-formed one.
  std::optional<DataKey> key;
};

// Fails fast, without trying to start a bus, when no D-Bus session bus is configured.
// A locked keyring may ask the user to unlock it.
KeyringLookup lookup_keyring_key();

// Adds the key under our own schema; false when the keyring did not take it.
bool store_keyring_key(const DataKey& key);

}  // namespace korvallin
