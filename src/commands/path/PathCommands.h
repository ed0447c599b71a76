#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "shell/paths/HostProfile.h"

// The logic of the `path` command set. Every result is a Windows path written with `\`.
//
// Failures: the message of a failed Result is the command's own failure text, answered
// as it stands, except for base_directory_from_code, whose message is the reason of an
// argument error for the key `directory` (the bridge's argument-error helper formats the
// answer). Arguments missing or of the wrong JSON shape are argument errors of the glue.
namespace kesto::commands::path {

// The base directory codes of `resolve_directory`.
enum class BaseDirectory : uint16_t {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

// Argument error: a code outside 1 to 23.
Result<BaseDirectory> base_directory_from_code(int64_t code);

// The base directory, joined with `path` when given, verbatim-simplified. Beneath the
// executable's folder (Resource) `path` cannot climb out: a root becomes the name
// "_root_", ".." the name "_up_", and a prefix and "." are dropped. Fails with
// "unknown path".
Result<std::string> resolve_directory(paths::HostProfile const&, std::string_view identifier, BaseDirectory,
    std::optional<std::string_view> path);

// The current folder joined with each path in turn, normalized, verbatim-simplified.
// Fails with "failed to read current dir: " and the system's text.
Result<std::string> resolve(paths::HostProfile const&, std::span<std::string const> elements);

std::string normalize(std::string_view path);
std::string join(std::span<std::string const> paths);

// Fails with "path does not have a parent".
Result<std::string> dirname(std::string_view path);
// Fails with "path does not have an extension".
Result<std::string> extname(std::string_view path);
// Fails with "path does not have a basename".
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);

bool is_absolute(std::string_view path);

}
