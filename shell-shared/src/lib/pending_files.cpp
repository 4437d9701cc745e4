#include "lib/pending_files.h"

#include "tesk/utf8.h"

#include <glib.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

namespace tesk::shell {
namespace {

struct GFreeDeleter {
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// The part of the last path component after its last dot; nothing when the component has
// no dot or its only dot comes first (".tesk").
std::optional<std::string> extension_of(const std::string& argument) {
    const std::size_t slash = argument.rfind('/');
    const std::string name = slash == std::string::npos ? argument : argument.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

// Reads a regular file whole, its size checked before anything is read. Opening without
// blocking keeps a pipe named like a document from holding the load.
std::optional<std::string> read_document(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (size > k_max_document_bytes) {
            std::fprintf(stderr, "opened documents: %s is larger than 512 MiB and is left out\n", path.c_str());
        } else {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            std::size_t done = 0;
            bool failed = false;
            while (done < bytes.size()) {
                const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    failed = got < 0;
                    break;  // 0: the file shrank while it was read
                }
                done += static_cast<std::size_t>(got);
            }
            if (!failed) {
                bytes.resize(done);
                contents = std::move(bytes);
            }
        }
    }
    ::close(fd);
    return contents;
}

std::string json_form(const PendingFile& file) {
    return serialize_pending_file(file).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

}  // namespace

nlohmann::ordered_json serialize_pending_file(const PendingFile& file) {
    nlohmann::ordered_json object;
    object["path"] = file.path;
    object["ext"] = file.ext;
    object["contents"] = file.contents ? nlohmann::ordered_json(*file.contents) : nlohmann::ordered_json(nullptr);
    object["data"] = file.data;
    return object;
}

std::optional<PendingFile> load_pending_file(const std::vector<std::string>& extensions, const std::string& argument) {
    const std::optional<std::string> raw_ext = extension_of(argument);
    if (!raw_ext || !is_valid_utf8(*raw_ext))
        return std::nullopt;
    const GText lowered(g_utf8_strdown(raw_ext->data(), static_cast<gssize>(raw_ext->size())));
    const std::string ext(lowered.get());
    bool wanted = false;
    for (const std::string& candidate : extensions)
        wanted = wanted || candidate == ext;
    if (!wanted)
        return std::nullopt;
    std::optional<std::string> bytes = read_document(argument);
    if (!bytes)
        return std::nullopt;

    PendingFile file;
    const GText valid_path(g_utf8_make_valid(argument.c_str(), static_cast<gssize>(argument.size())));
    file.path = valid_path.get();
    file.ext = ext;
    file.data = base64(*bytes);
    if (is_valid_utf8(*bytes))
        file.contents = std::move(*bytes);
    return file;
}

std::vector<PendingFile> pending_files_from_args(const std::vector<std::string>& extensions,
                                                 const std::vector<std::string>& args) {
    std::vector<PendingFile> files;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (auto file = load_pending_file(extensions, args[i]))
            files.push_back(std::move(*file));
    return files;
}

void PendingFiles::append(const std::vector<PendingFile>& files) {
    std::vector<std::string> forms;
    for (const PendingFile& file : files)
        forms.push_back(json_form(file));
    std::lock_guard lock(m_mutex);
    for (const std::string& form : forms) {
        // Room for the closing bracket too, so taking the list never copies it.
        m_list.reserve(m_list.size() + form.size() + 2);
        m_list += m_list.empty() ? '[' : ',';
        m_list += form;
    }
}

void PendingFiles::begin_load() {
    std::lock_guard lock(m_mutex);
    ++m_loading;
}

void PendingFiles::end_load(const std::vector<PendingFile>& files) {
    append(files);
    std::vector<std::function<void(std::string)>> waiting;
    std::string list;
    {
        std::lock_guard lock(m_mutex);
        if (--m_loading > 0 || m_waiting.empty())
            return;
        waiting = std::exchange(m_waiting, {});
        list = take_locked();
    }
    // The first waiting request gets the documents; any later one found them taken.
    for (std::size_t i = 0; i < waiting.size(); ++i)
        waiting[i](i == 0 ? std::move(list) : std::string("[]"));
}

void PendingFiles::take(std::function<void(std::string)> deliver) {
    std::string list;
    {
        std::lock_guard lock(m_mutex);
        if (m_loading > 0) {
            m_waiting.push_back(std::move(deliver));
            return;
        }
        list = take_locked();
    }
    deliver(std::move(list));
}

std::string PendingFiles::take_locked() {
    if (m_list.empty())
        return "[]";
    m_list += ']';
    return std::exchange(m_list, {});
}

}  // namespace tesk::shell
