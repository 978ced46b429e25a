/*
 * Converts the registry between its in-memory form, a list of keys each with a list of values, and
 * its text form on disk. Loading reads the whole file, splits it into lines and lets each section
 * line choose the key that the following value lines go into. Saving formats everything again and
 * replaces the file in one step. Writer and reader share one escape scheme and one table of type
 * names, so a change to either side must be matched in the other.
 */
#include "platform/emulated/registry_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/emulated/drive_path.h"
#include "platform/emulated/system_message.h"

namespace platform::emulated {
namespace {

// Each line starts with ";", so parse_registry skips the header when the file is read back.
constexpr std::string_view kHeader =
    "; The registry of Trovane's emulated Windows: one [key] per section, one value per line as\n"
    "; <type> <name>=<data>. \"^\" and two hex digits stand for one byte (^0A is a line feed).\n";

constexpr char kEscape = '^';

// Encodes `text`; `special` lists further characters that must be encoded.
std::string encode(std::string_view text, std::string_view special) {
  // Only the white space at the end is encoded, not that between words: "a b " becomes "a b^20".
  std::size_t keep_end = text.size();
  while (keep_end > 0 && (text[keep_end - 1] == ' ' || text[keep_end - 1] == '\t')) --keep_end;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not count as negative, pass the
    // test for control characters and get encoded.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == kEscape || special.find(text[i]) != std::string_view::npos ||
        i >= keep_end) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", c);
      out += kEscape;
      out += hex;
    } else {
      out += text[i];
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kEscape) {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "^0A" gives 0 * 16 + 10 = 10, a line feed, while a
    // text ending in "^0" is refused.
    const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) throw std::runtime_error("\"^\" must be followed by two hex digits");
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

struct TypeName {
  RegistryType type;
  std::string_view name;
};
constexpr TypeName kTypes[] = {
    {RegistryType::none, "REG_NONE"},           {RegistryType::sz, "REG_SZ"},
    {RegistryType::expand_sz, "REG_EXPAND_SZ"}, {RegistryType::binary, "REG_BINARY"},
    {RegistryType::dword, "REG_DWORD"},         {RegistryType::multi_sz, "REG_MULTI_SZ"},
    {RegistryType::qword, "REG_QWORD"},
};

std::string format_type(RegistryType type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return std::string(t.name);
  }
  // A type without a name in the table is written by number, such as REG_99, which parse_type
  // turns back into the same type.
  return "REG_" + std::to_string(static_cast<std::uint32_t>(type));
}

RegistryType parse_type(std::string_view text) {
  for (const auto& t : kTypes) {
    if (t.name == text) return t.type;
  }
  // At most ten digits may follow "REG_", so stoull cannot overflow. The range check then refuses
  // what 32 bits cannot hold: REG_4294967295 is accepted, REG_4294967296 is an unknown type.
  if (text.size() > 4 && text.substr(0, 4) == "REG_" && text.size() <= 14 &&
      text.find_first_not_of("0123456789", 4) == std::string_view::npos) {
    const unsigned long long number = std::stoull(std::string(text.substr(4)));
    if (number <= 0xFFFFFFFFull) return static_cast<RegistryType>(number);
  }
  throw std::runtime_error("unknown value type \"" + std::string(text) + "\"");
}

bool parse_root(std::string_view text, RegistryRoot& root) {
  for (RegistryRoot r : {RegistryRoot::current_user, RegistryRoot::local_machine}) {
    if (same_name(text, root_name(r))) {
      root = r;
      return true;
    }
  }
  return false;
}

StoredKey parse_section(std::string_view line) {
  const std::string full = decode(line.substr(1, line.size() - 2));
  const auto slash = full.find('\\');
  StoredKey key;
  // Without a backslash, slash is npos and the whole text is taken as the root; the key's path is
  // then empty, which format_registry writes back as the bare root name.
  if (!parse_root(std::string_view(full).substr(0, slash), key.root)) {
    throw std::runtime_error("unknown root key in [" + full + "]");
  }
  key.path = slash == std::string::npos ? std::string() : full.substr(slash + 1);
  return key;
}

StoredValue parse_value(std::string_view line) {
  const auto space = line.find(' ');
  // The first space ends the type and the first "=" after it ends the name. A name may thus hold
  // spaces, and the data may hold "=" unencoded: "REG_SZ A^3DB=x=y" gives the name "A=B" and the
  // data "x=y".
  const auto equals = line.find('=', space == std::string_view::npos ? 0 : space);
  if (space == std::string_view::npos || equals == std::string_view::npos) {
    throw std::runtime_error("a value line must read <type> <name>=<data>");
  }
  StoredValue value;
  value.type = parse_type(line.substr(0, space));
  value.name = decode(line.substr(space + 1, equals - space - 1));
  value.data = decode(line.substr(equals + 1));
  return value;
}

}  // namespace

std::string_view root_name(RegistryRoot root) {
  return root == RegistryRoot::current_user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// The pointer leads into the key list and holds only until keys are added or removed.
StoredKey* RegistryData::find_key(RegistryRoot root, std::string_view path) {
  for (auto& key : keys) {
    if (key.root == root && same_name(key.path, path)) return &key;
  }
  return nullptr;
}

StoredKey& RegistryData::add_key(RegistryRoot root, std::string_view path) {
  if (StoredKey* key = find_key(root, path)) return *key;
  keys.push_back({root, std::string(path), {}});
  return keys.back();
}

StoredValue* RegistryData::find_value(StoredKey& key, std::string_view name) {
  for (auto& value : key.values) {
    if (same_name(value.name, name)) return &value;
  }
  return nullptr;
}

// Keys and values come out in their stored order. Comments and blank lines are not part of
// RegistryData, so those added by hand do not outlast the next save.
std::string format_registry(const RegistryData& data) {
  std::string out(kHeader);
  for (const auto& key : data.keys) {
    std::string full(root_name(key.root));
    if (!key.path.empty()) full += "\\" + key.path;
    out += "\n[" + encode(full, "]") + "]\n";
    for (const auto& value : key.values) {
      out += format_type(value.type) + " " + encode(value.name, "=") + "=" +
             encode(value.data, "") + "\n";
    }
  }
  return out;
}

RegistryData parse_registry(std::string_view text) {
  RegistryData data;
  StoredKey* current = nullptr;
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines and comments are skipped, so that the number in an error matches
    // what a text editor shows.
    ++line_number;
    // Accepts files saved with CR LF line ends. A carriage return that belongs to the data is
    // stored as ^0D and so is not lost here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    try {
      if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
        StoredKey key = parse_section(line);
        // A section that appears twice continues the first one. Each add_key may move the keys in
        // memory, so current is set again from its result.
        current = &data.add_key(key.root, key.path);
      } else if (!current) {
        throw std::runtime_error("a value before the first [key]");
      } else {
        StoredValue value = parse_value(line);
        // When a name is repeated within a key, the later line wins but keeps the earlier one's
        // place.
        if (StoredValue* existing = RegistryData::find_value(*current, value.name)) {
          *existing = std::move(value);
        } else {
          current->values.push_back(std::move(value));
        }
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("line " + std::to_string(line_number) + ": " + e.what());
    }
  }
  return data;
}

RegistryData load_registry(const std::filesystem::path& file) {
  std::string text;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  int failure = fd < 0 ? errno : 0;
  if (fd < 0 && failure == ENOENT) return {};
  while (!failure) {
    char buffer[16384];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    // A read interrupted by a signal is tried again; any other error ends the loop.
    if (n < 0 && errno != EINTR) failure = errno;
  }
  if (fd >= 0) close(fd);
  if (failure) {
    throw Error(ErrorKind::other, "cannot read the emulated registry " + file.string() + ": " +
                                      error_of_errno(failure).what());
  }
  try {
    return parse_registry(text);
  } catch (const std::exception& e) {
    // Parse errors become an Error that names the file as well as the line.
    throw Error(ErrorKind::other,
                "the emulated registry " + file.string() + " is damaged: " + e.what());
  }
}

void save_registry(const std::filesystem::path& file, const RegistryData& data) {
  // The temporary file lies in the same folder because rename cannot cross file systems.
  std::string temp = file.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw error_of_errno(errno);
  const std::string text = format_registry(data);
  std::size_t written = 0;
  int failure = 0;
  while (written < text.size() && !failure) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno != EINTR) failure = errno;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file for its owner alone, hence the wider mode. The data is flushed before
  // the rename, so that after a crash the name does not lead to contents that never reached the
  // disk.
  if (!failure && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) failure = errno;
  if (close(fd) != 0 && !failure) failure = errno;
  if (!failure && rename(temp.c_str(), file.c_str()) != 0) failure = errno;
  if (failure) {
    // The first failure was saved in a variable because this call may change errno. The old
    // registry is still in place.
    unlink(temp.c_str());
    throw error_of_errno(failure);
  }
}

}  // namespace platform::emulated
