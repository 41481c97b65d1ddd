#include "platform/files.h"

#include "platform/ansipath.h"
#include "platform/filemove.h"
#include "platform/systemerror.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// "What: name (detail)".
std::string Describe(std::string_view what, const fs::path& path, const std::string& detail) {
    std::string text(what);
    text.append(": ").append(PathToUtf8(path));
    if (!detail.empty()) text.append(" (").append(detail).append(")");
    return text;
}

// The folder that holds a file, "." for a bare name.
fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A save's temporary files are hidden names that say they are this program's: the mark, random hex
// digits, and the kind: the new content, the file replaced under a second name about to become its
// ".bak", and the ".bak" found, kept aside until the new file is in place. The last is named after
// that ".bak" too (a dot and its name before the mark), so that a clean-up can put it back.
constexpr std::string_view kMark = ".catalib-";
constexpr std::size_t kDigits = 16;
constexpr std::string_view kNew = ".tmp", kSecond = ".bak", kAside = ".old";
constexpr std::string_view kCompanion = ".bak"; // the backup's name: the file's whole name and this

// A temporary name of a save in the folder, drawn anew from the system in every call, so that
// processes forked from one pick names of their own.
fs::path TemporaryIn(const fs::path& folder) {
    std::random_device random;
    const std::uint64_t value = std::uint64_t(random()) << 32 | random();
    std::string digits(kDigits, '0');
    const auto [end, ignored] = std::to_chars(digits.data(), digits.data() + kDigits, value, 16);
    std::rotate(digits.begin(), digits.begin() + (end - digits.data()), digits.end());
    return folder / (std::string(kMark) + digits + std::string(kNew));
}

// What a name of a save's temporary file says: its kind, the digits of its save, and for the ".bak"
// kept aside the name of that ".bak" (empty in names of earlier versions, which had none).
struct LeftOver {
    std::string_view kind; // empty for any other name
    std::string digits;
    std::string bak;
};

LeftOver KindOf(std::string_view name) {
    constexpr std::size_t size = kMark.size() + kDigits + kNew.size();
    if (name.size() < size) return {};
    const std::string_view own = name.substr(name.size() - size), bak = name.substr(0, name.size() - size);
    if (!own.starts_with(kMark)) return {};
    const std::string_view digits = own.substr(kMark.size(), kDigits);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return {};
    for (const std::string_view kind : {kNew, kSecond, kAside})
        if (own.ends_with(kind) && (bak.empty() || (kind == kAside && bak.size() > 1 && bak[0] == '.')))
            return {kind, std::string(digits), std::string(bak.substr(std::min<std::size_t>(bak.size(), 1)))};
    return {};
}

// Removes what killed saves left in the folder, but for what a living save still has in use (its
// new file is marked in use until it has taken the file's name). A save killed after its ".bak"
// changed and before its new file took the name left the previous ".bak" only where it was kept
// aside: that goes back to its name. A user's own files are never touched.
void RemoveLeftOvers(const fs::path& folder) {
    struct Save {
        fs::path tmp, second, aside;
        std::string bak;
    };
    std::map<std::string, Save> saves;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        LeftOver found = KindOf(PathToUtf8(it->path().filename()));
        Save& save = saves[found.digits];
        if (found.kind == kNew)
            save.tmp = it->path();
        else if (found.kind == kSecond)
            save.second = it->path();
        else if (found.kind == kAside)
            save = {save.tmp, save.second, it->path(), std::move(found.bak)};
    }
    saves.erase(std::string());
    for (const auto& [digits, save] : saves) {
        if (!save.tmp.empty() && !RemoveLeftOver(save.tmp)) continue; // a living save
        if (!save.tmp.empty() && save.second.empty() && !save.aside.empty() && !save.bak.empty()) {
            const std::u8string bak(save.bak.begin(), save.bak.end());
            MoveFileTo(save.aside, folder / fs::path(bak), IfTargetExists::Replace);
        }
        for (const fs::path& name : {save.second, save.aside})
            if (!name.empty()) fs::remove(name, ec);
    }
}

// The ".bak" of the file written: its whole name with ".bak" appended, or that name in another case
// where the folder holds it and it leads back to this file, never the ".bak" of another file.
fs::path CompanionOf(const fs::path& file) {
    fs::path bak = file;
    bak += kCompanion;
    const fs::path found = FindFile(bak).name;
    return FindFile(fs::path(found).replace_extension()).name == file ? found : bak;
}

// Whether an error says the user may not do what was asked.
bool Denied(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The ".bak" a save makes: the file replaced gets that name as a second name, in one step, so that
// the ".bak" always holds a whole file; the ".bak" found is kept aside until the new file is in
// place, so that a save that fails puts it back.
class BakOfASave {
public:
    BakOfASave(const fs::path& tmp, const fs::path& bak)
        : fBak(bak), fSecond(fs::path(tmp).replace_extension(kSecond)) {
        fs::path aside(".");
        aside += bak.filename();
        aside += fs::path(tmp).replace_extension(kAside).filename();
        fAside = tmp.parent_path() / aside;
    }
    BakOfASave(const BakOfASave&) = delete;
    BakOfASave& operator=(const BakOfASave&) = delete;
    ~BakOfASave() { Discard(); }

    // Makes ready what Make needs, changing nothing the user sees. An error means the ".bak" could
    // not be written (no room for a copy). A ".bak" that cannot be replaced (a folder, something else
    // than a file, a file no rename may replace, a file the user may neither read nor link) is left
    // as it is: `skipped` says why.
    std::error_code Prepare(const fs::path& file, LinkStep linkStep, std::error_code& skipped) {
        std::error_code ec;
        // A save stopped after making the ".bak" left it a name of the file already.
        if (fs::equivalent(file, fBak, ec)) return {};
        const fs::file_status found = fs::symlink_status(fBak, ec);
        if (fs::exists(found) && !fs::is_regular_file(found)) {
            skipped = fs::is_directory(found) ? Refusal::Folder : Refusal::NotAFile;
            return {};
        }
        if (fs::exists(found) && !RenameMayReplace(fBak)) {
            skipped = Refusal::FileWriteProtected;
            return {};
        }
        if ((ec = KeepSecondName(file, fSecond, linkStep))) return ec;
        if (fs::exists(found) && (ec = KeepSecondName(fBak, fAside, linkStep))) {
            Discard();
            if (!Denied(ec) && ec != std::errc::filename_too_long) return ec;
            skipped = ec;
            return {};
        }
        fKeptAside = fs::exists(found);
        fReady = true;
        return {};
    }
    // The ".bak" becomes the file replaced; where the system does not allow it, it stays as it was
    // and `skipped` says why.
    void Make(std::error_code& skipped) {
        if (fReady && (skipped = MoveFileTo(fSecond, fBak, IfTargetExists::Replace))) fReady = false;
        fMade = fReady;
    }
    // The save failed: the ".bak" is what it was.
    void Undo() {
        std::error_code ec;
        if (fMade && fKeptAside)
            ec = MoveFileTo(fAside, fBak, IfTargetExists::Replace);
        else if (fMade)
            fs::remove(fBak, ec);
        fMade = fMade && ec;
    }
    // The new file is in place: the ".bak" found is no longer needed.
    void Done() {
        fMade = false;
        Discard();
    }
    // The save's own names go, but for the ".bak" found while it is the only copy of its version.
    void Discard() {
        std::error_code ignored;
        fs::remove(fSecond, ignored);
        if (!fMade) fs::remove(fAside, ignored);
    }

private:
    fs::path fBak, fSecond, fAside;
    bool fReady = false, fKeptAside = false, fMade = false;
};

// Writes the bytes of a file after those of one being written, all of them; `count` is how many.
std::error_code CopyBytes(const fs::path& from, FileInUse& to, std::uintmax_t& count) {
    std::string bytes;
    std::error_code ec = ReadRegularFile(from, bytes);
    if (!ec) ec = to.Write(bytes);
    if (!ec) count += bytes.size();
    return ec;
}

// The messages of the refusals.
class RefusalMessages : public std::error_category {
public:
    const char* name() const noexcept override { return "refusal"; }
    std::string message(int value) const override {
        switch (static_cast<Refusal>(value)) {
        case Refusal::NotAFile:
            return "это не обычный файл";
        case Refusal::Folder:
            return "это папка";
        case Refusal::FileWriteProtected:
            return "файл защищён от записи";
        case Refusal::FolderWriteProtected:
            return "папка защищена от записи";
        }
        return "отказано";
    }
};

const std::error_category& RefusalCategory() {
    static const RefusalMessages category;
    return category;
}

// The FileError of a refusal or failure about `subject`; `what` begins the message of a failure.
FileError Failure(std::string_view what, const fs::path& subject, const std::error_code& ec) {
    if (ec == Refusal::FileWriteProtected) return FileError(Describe("Файл защищён от записи", subject, ""));
    if (ec == Refusal::FolderWriteProtected)
        return FileError(Describe("Папка защищена от записи", subject, ""));
    return FileError(Describe(what, subject, SystemErrorText(ec)));
}

} // namespace

std::string ReadWholeFile(const fs::path& path) {
    return ReadWholeFile(path, FindFile(path));
}

std::string ReadWholeFile(const fs::path& path, const NamedFile& found) {
    std::error_code ec = found.error;
    if (!ec && !found.exists) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) throw FileError(Describe("Не удалось открыть файл", path, SystemErrorText(ec)));
    std::string bytes;
    if ((ec = ReadRegularFile(found.file, bytes)))
        throw FileError(Describe("Не удалось прочитать файл", path, SystemErrorText(ec)));
    return bytes;
}

namespace {

// The entries of the folder of `path` whose names differ from its name at most in case, in byte
// order. The folder is read even when the name as spelled exists: a file system that ignores case
// finds the file under any spelling. A missing folder holds none; one that cannot be listed is an
// error, since which file the name means cannot be told.
std::error_code ListSpellings(const fs::path& path, std::vector<fs::path>& found) {
    found.clear();
    const std::optional<std::u16string> name = Utf8ToUtf16(PathToUtf8(path.filename()));
    if (!name || name->empty()) return {};
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        fs::path entry = it->path().filename();
        const std::optional<std::u16string> spelling = Utf8ToUtf16(PathToUtf8(entry));
        if (spelling && SameTextIgnoringCase(*spelling, *name)) found.push_back(std::move(entry));
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) ec.clear();
    std::sort(found.begin(), found.end());
    return ec;
}

// The spelling the folder holds of the name: the exact one, else the first in byte order, so that
// every run picks the same; the name as given where the folder holds none.
std::error_code Spell(const fs::path& path, fs::path& name) {
    std::vector<fs::path> spellings;
    const std::error_code ec = ListSpellings(path, spellings);
    name =
        spellings.empty() || std::find(spellings.begin(), spellings.end(), path.filename()) != spellings.end()
            ? path
            : path.parent_path() / spellings.front();
    return ec;
}

} // namespace

NamedFile FindFile(const fs::path& path, Access access) {
    constexpr int kMaxLinks = 40; // as many as the system follows before it gives up
    NamedFile found;
    found.error = Spell(path, found.name);
    found.file = found.name;
    std::error_code ec;
    for (int links = 0; !found.error && fs::is_symlink(fs::symlink_status(found.file, ec)); ++links) {
        const fs::path target = fs::read_symlink(found.file, found.error);
        if (!found.error && links == kMaxLinks)
            found.error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (!found.error)
            found.error =
                Spell(target.is_absolute() ? target : found.file.parent_path() / target, found.file);
    }
    if (found.error) return found;
    const fs::file_status status = fs::symlink_status(found.file, ec);
    if (fs::is_directory(status))
        found.error = Refusal::Folder;
    else if (fs::exists(status) && !fs::is_regular_file(status))
        found.error = Refusal::NotAFile;
    else if (ec && status.type() != fs::file_type::not_found)
        found.error = ec;
    else if (access == Access::Write && WriteProtected(found.file))
        found.error = Refusal::FileWriteProtected;
    found.exists = !found.error && fs::is_regular_file(status);
    return found;
}

std::vector<fs::path> Spellings(const fs::path& path, std::error_code& error) {
    std::vector<fs::path> spellings, found, reached;
    if ((error = ListSpellings(path, spellings))) return found;
    for (fs::path& spelling : spellings) {
        // A name leads where the name rule takes it; two reaching one folder's entry are one.
        const fs::path end = FindFile(path.parent_path() / spelling).file;
        const bool known = std::any_of(reached.cbegin(), reached.cend(), [&](const fs::path& other) {
            std::error_code unreachable;
            return other.filename() == end.filename() &&
                   fs::equivalent(FolderOf(other), FolderOf(end), unreachable);
        });
        if (known) continue;
        reached.push_back(end);
        found.push_back(std::move(spelling));
    }
    return found;
}

std::error_code HardLink(const fs::path& file, const fs::path& second) {
    std::error_code ec;
    fs::create_hard_link(file, second, ec);
    return ec;
}

std::error_code KeepSecondName(const fs::path& file, const fs::path& second, LinkStep linkStep) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(second, ec))) return std::make_error_code(std::errc::file_exists);
    if (!linkStep(file, second)) return {};
    // No link here (FAT, exFAT, a file of another user under protected links): a copy, whole and on
    // the disk before anything relies on it. A copy cut short (a full disk) is no copy: it goes.
    FileInUse copy;
    if ((ec = copy.Create(second, true))) return ec;
    std::uintmax_t copied = 0;
    ec = CopyBytes(file, copy, copied);
    if (!ec) ec = copy.Finish(file);
    std::error_code ignored;
    if (!ec && (fs::file_size(file, ignored) != copied || fs::file_size(second, ignored) != copied))
        ec = std::make_error_code(std::errc::io_error);
    if (ec) fs::remove(second, ignored);
    return ec;
}

std::error_code make_error_code(Refusal refusal) {
    return {static_cast<int>(refusal), RefusalCategory()};
}

bool IsRefusal(const std::error_code& ec) {
    return ec.category() == RefusalCategory();
}

namespace {

// InstallFile over the file the target's name was found to mean.
std::error_code Install(const fs::path& written, const NamedFile& target) {
    std::error_code ec = target.error;
    if (!ec) ec = TakeOver(written, target.exists ? target.file : fs::path());
    if (!ec) ec = MoveFileTo(written, target.file, IfTargetExists::Replace);
    if (!ec) ec = FlushFolder(FolderOf(target.file));
    return ec;
}

} // namespace

std::error_code InstallFile(const fs::path& written, const fs::path& path) {
    return Install(written, FindFile(path, Access::Write));
}

std::error_code InstallKeeping(const fs::path& written, const fs::path& path, const fs::path& kept,
                               LinkStep linkStep, ExchangeStep exchangeStep) {
    const NamedFile target = FindFile(path, Access::Write);
    if (target.error || !target.exists) return Install(written, target);
    const fs::path& file = target.file;
    std::error_code ec = TakeOver(written, file);
    if (ec) return ec;
    std::error_code ignored;
    if (!linkStep(written, kept)) {
        if (!exchangeStep(kept, file)) {
            ec = FlushFolder(FolderOf(file));
            return ec ? ec : FlushFolder(FolderOf(kept));
        }
        fs::remove(kept, ignored);
    }
    if ((ec = KeepSecondName(file, kept, linkStep))) return ec;
    if ((ec = MoveFileTo(written, file, IfTargetExists::Replace))) {
        fs::remove(kept, ignored);
        return ec;
    }
    return FlushFolder(FolderOf(file));
}

std::error_code WriteFileSafely(const fs::path& path, std::string_view bytes, Backup backup,
                                LinkStep linkStep) {
    const NamedFile target = FindFile(path, Access::Write);
    if (const std::error_code& ec = target.error) {
        if (IsRefusal(ec)) throw Failure("Не удалось заменить файл", target.file, ec);
        throw Failure("Не удалось записать файл", path, ec);
    }
    const bool keepBak = backup == Backup::KeepBak && target.exists;
    const fs::path folder = FolderOf(target.file);
    RemoveLeftOvers(folder);
    const fs::path bak = keepBak ? CompanionOf(target.file) : fs::path();

    // Another save's clean-up may take the file away before it is marked in use: another name then.
    FileInUse written;
    fs::path tmp;
    std::error_code ec;
    do
        ec = written.Create(tmp = TemporaryIn(folder), target.exists);
    while (ec == std::errc::resource_unavailable_try_again);
    if (Denied(ec)) throw Failure("", folder, Refusal::FolderWriteProtected);
    if (ec) throw Failure("Не удалось записать файл", path, ec);
    std::error_code ignored;
    // The new file is whole, on the disk and has the file's owner and mode before anything changes.
    BakOfASave bakOfASave(tmp, bak);
    std::error_code skipped;
    if ((ec = written.Write(bytes)) || (ec = written.Finish(target.exists ? target.file : fs::path())) ||
        (keepBak && (ec = bakOfASave.Prepare(target.file, linkStep, skipped)))) {
        fs::remove(tmp, ignored);
        throw Failure("Не удалось записать файл", path, ec);
    }
    // The ".bak" changes and the new file takes the name with no step between.
    if (keepBak) bakOfASave.Make(skipped);
    if ((ec = MoveFileTo(tmp, target.file, IfTargetExists::Replace))) {
        bakOfASave.Undo();
        fs::remove(tmp, ignored);
        throw Failure("Не удалось заменить файл", path, ec);
    }
    bakOfASave.Done();
    // Done but not yet sure to survive a power loss: the user hears of it.
    if ((ec = FlushFolder(folder))) throw Failure("Не удалось записать файл", path, ec);
    return skipped;
}

} // namespace platform
