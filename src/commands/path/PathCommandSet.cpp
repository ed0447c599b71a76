/*
 * Builds the `path` command set: each command decodes its JSON arguments, calls the matching
 * function of PathCommands, and answers exactly once. DirectoryCode and PathList decode themselves
 * through from_json, which the bridge's required and optional lookups call. respond turns a
 * refused argument into a failure answer. answer turns a failed Result into a failure answer
 * carrying its message, and a success into a JSON string. with_path and with_paths wrap the two
 * common one-argument shapes, so most registrations take one line.
 */
#include "commands/path/PathCommandSet.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "bridge/Arguments.h"
#include "commands/path/PathCommands.h"

namespace kesto::commands::path {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// The `directory` argument: a base directory code. Any integer outside 1 to 23 gets the
// reason that lists the accepted codes; other values are of the wrong type.
struct DirectoryCode {
    BaseDirectory base;

    // Any JSON integer that fits in int64 reaches base_directory_from_code, so -5 and 99 both get
    // the reason that lists 1 to 23. A float, a string, or an unsigned value above the int64
    // maximum, such as 2^64-1, is refused as not a u16.
    static Result<DirectoryCode> from_json(Json const& value)
    {
        bool const fits = value.is_number_integer()
            && (!value.is_number_unsigned() || value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
        if (!fits)
            return failure(Arguments::invalid_type(value, "u16"));
        auto base = base_directory_from_code(value.get<int64_t>());
        if (!base)
            return std::unexpected(base.error());
        return DirectoryCode { *base };
    }
};

// The `paths` argument: an array of strings.
struct PathList {
    std::vector<std::string> paths;

    static Result<PathList> from_json(Json const& value)
    {
        if (!value.is_array())
            return failure(Arguments::invalid_type(value, "a sequence"));
        PathList list;
        list.paths.reserve(value.size());
        for (auto const& element : value) {
            // Each element must itself be a string: the first one that is not refuses the whole
            // array, so no partial list is ever returned.
            auto path = bridge::decode_string(element);
            if (!path)
                return std::unexpected(path.error());
            list.paths.push_back(std::move(*path));
        }
        return list;
    }
};

// Failure messages go out as they stand, so the texts listed in PathCommands reach the page
// unchanged.
Answer answer(Result<std::string> result)
{
    if (!result)
        return Answer::failure(std::move(result.error().message));
    return Answer::json(Json(std::move(*result)));
}

// Runs a command whose arguments may be refused: an argument error is the answer.
template<typename Command>
void respond(Invocation& invocation, Command command)
{
    Arguments const args(invocation.command, invocation.body);
    // The command runs synchronously inside this call, which is why the lambdas passed in may
    // capture by reference.
    Result<Answer> result = command(args);
    invocation.respond(result ? std::move(*result) : Answer::failure(std::move(result.error().message)));
}

// A command whose one argument is `path`.
template<typename Operation>
bridge::CommandHandler with_path(Operation operation)
{
    // The operation is copied into the handler. The inner lambda captures by reference, which
    // holds because respond calls it before returning.
    return [operation](Invocation invocation) {
        respond(invocation, [&](Arguments const& args) -> Result<Answer> {
            auto const path = args.required<std::string>("path");
            if (!path)
                return std::unexpected(path.error());
            return operation(*path);
        });
    };
}


// A command whose one argument is the array `paths`.
template<typename Operation>
bridge::CommandHandler with_paths(Operation operation)
{
    return [operation](Invocation invocation) {
        respond(invocation, [&](Arguments const& args) -> Result<Answer> {
            auto const list = args.required<PathList>("paths");
            if (!list)
                return std::unexpected(list.error());
            return operation(list->paths);
        });
    };
}

}

Result<bridge::CommandSet> make_command_set(CommandContext& context)
{
    bridge::CommandSet set("path");
    // The handlers keep a reference to this profile, so it must outlive the command set. The
    // identifier is copied, and no reference to the settings is kept.
    auto const& profile = context.shell.desktop().host_profile();
    std::string const identifier = context.settings.identifier;

    set.add("resolve_directory", [&profile, identifier](Invocation invocation) {
        respond(invocation, [&](Arguments const& args) -> Result<Answer> {
            auto const directory = args.required<DirectoryCode>("directory");
            if (!directory)
                return std::unexpected(directory.error());
            // `path` may be absent; then the bare base directory is answered.
            auto const path = args.optional<std::string>("path");
            if (!path)
                return std::unexpected(path.error());
            return answer(resolve_directory(profile, identifier, directory->base, *path));
        });
    });
    set.add("resolve", with_paths([&profile](std::vector<std::string> const& paths) { return answer(resolve(profile, paths)); }));
    set.add("normalize", with_path([](std::string const& path) { return answer(normalize(path)); }));
    set.add("join", with_paths([](std::vector<std::string> const& paths) { return answer(join(paths)); }));
    set.add("dirname", with_path([](std::string const& path) { return answer(dirname(path)); }));
    set.add("extname", with_path([](std::string const& path) { return answer(extname(path)); }));
    set.add("basename", [](Invocation invocation) {
        respond(invocation, [](Arguments const& args) -> Result<Answer> {
            auto const path = args.required<std::string>("path");
            if (!path)
                return std::unexpected(path.error());
            // Without `ext`, the full file name is answered.
            auto const ext = args.optional<std::string>("ext");
            if (!ext)
                return std::unexpected(ext.error());
            return answer(basename(*path, *ext));
        });
    });
    // is_absolute cannot fail, so its bool goes straight into a JSON answer without the answer
    // helper.
    set.add("is_absolute", with_path([](std::string const& path) { return Answer::json(Json(is_absolute(path))); }));
    return set;
}

}
