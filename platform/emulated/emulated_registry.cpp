/*
 * Serves registry reads and writes from one file that is loaded whole for each operation, so only
 * the two refusal sets stay in memory between calls. The Registry interface goes through open_key,
 * which loads the file, finds the key and applies a refusal set. The test controls bypass open_key
 * and go through update(), or load the file directly in value(). One mutex is held across each
 * load, change and save, so threads sharing the object cannot overwrite each other's changes.
 * Failures of the file reach interface callers as RegistryError with a stage, while the controls
 * let the plain Error through.
 */
#include "platform/emulated/emulated_registry.h"

#include "platform/emulated/drive_path.h"
#include "platform/emulated/system_message.h"
#include "platform/winpath.h"
#include "platform/wtf8.h"

namespace platform::emulated {
namespace {

RegistryError registry_error(RegistryStage stage, WinError code) {
  return RegistryError(stage, kind_of(code), std::string(system_message(code)));
}

// A failure of the registry file itself (unreadable, damaged, or its update failing).
RegistryError file_error(RegistryStage stage, const Error& error) {
  return RegistryError(stage, error.kind(), error.what());
}

// Refusals do not nest: one call with `on` false undoes any number of earlier calls with true, and
// lifting a refusal that was never set does nothing.
void mark(std::set<std::string>& marked, const std::string& id, bool on) {
  if (on) {
    marked.insert(id);
  } else {
    marked.erase(id);
  }
}

RegistryValue value_of(const StoredValue& stored) {
  // Text comes back as stored; other types carry their bytes and no text, which text callers
  // refuse. The file holds the UTF-16 text of a value as WTF-8: bytes that are not, say a hand
  // edit left them, stand for no UTF-16 text and cannot be written back as they are.
  RegistryValue value;
  value.type = stored.type;
  if (!is_text(stored.type)) {
    value.bytes = stored.data;
    return value;
  }
  value.text = stored.data;
  // The malformed text is still handed over; `lost` is what tells a caller not to write it back.
  if (!wtf8::is_well_formed(stored.data)) value.lost = "its data is not UTF-16 text";
  return value;
}

// Creates or replaces the value; an existing value keeps the letter case of its name, as on
// Windows.
void put_value(StoredKey& key, const std::string& name, RegistryType type,
               const std::string& text) {
  if (StoredValue* stored = RegistryData::find_value(key, name)) {
    // The name is left unassigned here, which is what keeps its stored letter case.
    stored->type = type;
    stored->data = text;
  } else {
    key.values.push_back({name, type, text});
  }
}

}  // namespace

EmulatedRegistry::EmulatedRegistry(std::filesystem::path file) : file_(std::move(file)) {}

// The case-folded path makes a refusal hold however the caller spells the key. The sets are
// searched for the exact id, so refusing "Software\App" does not refuse "Software\App\Sub".
std::string EmulatedRegistry::key_id(RegistryRoot root, const std::string& key) {
  return std::string(root_name(root)) + "\\" + winpath::fold_case(key);
}

// The returned reference points into `data`, so the caller must keep `data` alive, and must
// already hold the mutex.
StoredKey& EmulatedRegistry::open_key(RegistryData& data, RegistryRoot root, const std::string& key,
                                      const std::set<std::string>& denied) const {
  try {
    data = load_registry(file_);
  } catch (const Error& e) {
    throw file_error(RegistryStage::open, e);
  }
  // Existence is tested before the refusal, so a refused key that does not exist reports
  // file_not_found, not access_denied.
  StoredKey* stored_key = data.find_key(root, key);
  if (!stored_key) throw registry_error(RegistryStage::open, WinError::file_not_found);
  if (denied.count(key_id(root, key))) {
    throw registry_error(RegistryStage::open, WinError::access_denied);
  }
  return *stored_key;
}

RegistryValue EmulatedRegistry::read(RegistryRoot root, const std::string& key,
                                     const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  RegistryData data;
  StoredKey& stored_key = open_key(data, root, key, read_denied_);
  const StoredValue* stored = RegistryData::find_value(stored_key, name);
  // The stage tells the two absences apart: a missing key fails at open, a missing value at query.
  if (!stored) throw registry_error(RegistryStage::query, WinError::file_not_found);
  return value_of(*stored);
}

std::vector<NamedValue> EmulatedRegistry::read_all(RegistryRoot root, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  RegistryData data;
  const StoredKey& stored_key = open_key(data, root, key, read_denied_);
  std::vector<NamedValue> values;
  // A key without values gives an empty list, whereas a missing key has already thrown in
  // open_key.
  for (const StoredValue& stored : stored_key.values)
    values.push_back({stored.name, value_of(stored)});
  return values;
}

void EmulatedRegistry::write_expand_sz(RegistryRoot root, const std::string& key,
                                       const std::string& name, const std::string& text) {
  // As the real registry takes only UTF-16 text.
  if (!wtf8::is_well_formed(text)) {
    throw RegistryError(RegistryStage::set, ErrorKind::other, "the text is not valid UTF-8");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  RegistryData data;
  // Unlike set_value, this does not create the key: a missing one fails at the open stage.
  StoredKey& stored_key = open_key(data, root, key, write_denied_);
  put_value(stored_key, name, RegistryType::expand_sz, text);
  try {
    save_registry(file_, data);
  } catch (const Error& e) {
    throw file_error(RegistryStage::set, e);
  }
}

// `change` runs with the mutex held, so it must not call a member that locks it again. If it
// throws, the save is skipped and the file stays as it was.
template <typename Change>
void EmulatedRegistry::update(Change change) {
  std::lock_guard<std::mutex> lock(mutex_);
  RegistryData data = load_registry(file_);
  change(data);
  save_registry(file_, data);
}

void EmulatedRegistry::set_value(RegistryRoot root, const std::string& key, const std::string& name,
                                 RegistryType type, const std::string& text) {
  update([&](RegistryData& data) { put_value(data.add_key(root, key), name, type, text); });
}

// A missing key or value is no error; the file is then saved with the same content.
void EmulatedRegistry::delete_value(RegistryRoot root, const std::string& key,
                                    const std::string& name) {
  update([&](RegistryData& data) {
    if (StoredKey* stored_key = data.find_key(root, key)) {
      std::erase_if(stored_key->values,
                    [&](const StoredValue& v) { return same_name(v.name, name); });
    }
  });
}

void EmulatedRegistry::delete_key(RegistryRoot root, const std::string& key) {
  // The trailing backslash limits the prefix match to real subkeys: deleting "Software\App" also
  // removes "Software\App\Sub" but leaves "Software\Application".
  const std::string below = winpath::fold_case(key) + "\\";
  update([&](RegistryData& data) {
    std::erase_if(data.keys, [&](const StoredKey& k) {
      return k.root == root &&
             (same_name(k.path, key) || winpath::fold_case(k.path).starts_with(below));
    });
  });
}

std::optional<RegistryValue> EmulatedRegistry::value(RegistryRoot root, const std::string& key,
                                                     const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  RegistryData data = load_registry(file_);
  StoredKey* stored_key = data.find_key(root, key);
  if (!stored_key) return std::nullopt;
  const StoredValue* stored = RegistryData::find_value(*stored_key, name);
  if (!stored) return std::nullopt;
  // The control shows what is stored, whatever the type.
  RegistryValue value;
  // This bypasses value_of, so binary data appears in `text` and `lost` is not set for malformed
  // text.
  value.type = stored->type;
  value.text = stored->data;
  return value;
}

// Refusals belong to this object and are not saved, so another instance on the same file does not
// see them. The key need not exist yet.
void EmulatedRegistry::deny_read(RegistryRoot root, const std::string& key, bool deny) {
  std::lock_guard<std::mutex> lock(mutex_);
  mark(read_denied_, key_id(root, key), deny);
}

void EmulatedRegistry::deny_write(RegistryRoot root, const std::string& key, bool deny) {
  std::lock_guard<std::mutex> lock(mutex_);
  mark(write_denied_, key_id(root, key), deny);
}

}  // namespace platform::emulated
