// The power-cut builder. The model of the disk, kept as plainly as POSIX and fsync promise it
// and no more (a journaled file system such as ext4 in its default data=ordered mode keeps
// more, never less):
//
// - Files are inodes; names are entries of folders. A file's bytes and a folder's entries are
//   made durable separately: fsync or fdatasync of a file makes its bytes and its length
//   durable, not its name; fsync of a folder makes every change to that folder's entries
//   before it durable (the creation, link, rename and removal of names in it), not the bytes
//   of the files they name. sync and syncfs make everything durable.
// - What a cut loses is only what was not made durable. Of each folder's name changes since its
//   last sync, each is kept or lost (a rename as a whole: the new name, or the old one, never
//   both or none); the kept ones take effect in the order they happened, and one that no longer
//   applies (a rename whose source was lost) is lost with it.
// - Of each file's writes and truncations since its last sync, some are kept and some lost. A
//   write may be kept only in part, in pieces of 512 bytes of the file (a sector), and the
//   kept pieces reach the disk in any order, so that a later write may land while an earlier
//   one does not. Bytes never written read as zeros, and the file's length may be the length
//   it had at the cut with its unwritten end in zeros (the length is metadata, and may reach
//   the disk before the data).
// - Nothing is kept that was never written: no garbage, no bytes of another file.
// Three ways to choose (Keep): everything unsynced lost, everything kept (what a kill leaves),
// or a seeded choice as above.
#include "support/power_cut.h"

#include "platform/splitmix64.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace power_cut {

namespace {

namespace fs = std::filesystem;

constexpr long long kSectorBytes = 512;
constexpr unsigned kRenameExchange = 2; // renameat2's RENAME_EXCHANGE

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "sub/x" -> ("sub", "x"); "x" -> (".", "x").
std::pair<std::string, std::string> Split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string Join(const std::string& folder, const std::string& leaf) {
    return folder == "." ? leaf : folder + "/" + leaf;
}

std::vector<Content>& VersionsOf(Model& model, const std::string& name) {
    auto found = model.versions.find(name);
    if (found == model.versions.end())
        found = model.versions.emplace(name, std::vector<Content>{std::nullopt}).first;
    return found->second;
}

void NoteVersion(Model& model, const std::string& name, int node) {
    if (node >= 0 && model.nodes[size_t(node)].folder) return;
    VersionsOf(model, name).push_back(node < 0 ? Content() : model.nodes[size_t(node)].current);
}

int NewNode(Model& model, bool folder, uint64_t inode) {
    model.nodes.push_back(Node{});
    model.nodes.back().folder = folder;
    const int id = int(model.nodes.size() - 1);
    if (inode != 0) model.byInode[inode] = id;
    return id;
}

Folder* FolderOf(Model& model, const std::string& path, const Operation& op) {
    auto found = model.folders.find(path);
    if (found != model.folders.end()) return &found->second;
    model.problems.push_back("operation " + std::to_string(op.number) + " " + op.kind +
                             " in a folder the model does not know: " + path);
    return nullptr;
}

int NodeOf(Model& model, const Operation& op) {
    auto found = model.byInode.find(op.inode);
    if (found != model.byInode.end()) return found->second;
    model.problems.push_back("operation " + std::to_string(op.number) + " " + op.kind +
                             " on a file the model does not know: " + op.path + " (inode " +
                             std::to_string(op.inode) + ")");
    return -1;
}

void Link(Model& model, const std::string& path, int node, const Operation& op) {
    auto [parent, leaf] = Split(path);
    Folder* folder = FolderOf(model, parent, op);
    if (folder == nullptr) return;
    folder->current[leaf] = node;
    folder->pending.push_back({NameChange::kLink, leaf, "", node});
    NoteVersion(model, path, node);
}

void Unlink(Model& model, const std::string& path, const Operation& op) {
    auto [parent, leaf] = Split(path);
    Folder* folder = FolderOf(model, parent, op);
    if (folder == nullptr) return;
    folder->current.erase(leaf);
    folder->pending.push_back({NameChange::kUnlink, leaf, "", -1});
    NoteVersion(model, path, -1);
}

void Rename(Model& model, const Operation& op) {
    auto [fromParent, fromLeaf] = Split(op.path);
    auto [toParent, toLeaf] = Split(op.path2);
    Folder* from = FolderOf(model, fromParent, op);
    Folder* to = FolderOf(model, toParent, op);
    if (from == nullptr || to == nullptr) return;
    auto moved = from->current.find(fromLeaf);
    if (moved == from->current.end()) {
        model.problems.push_back("operation " + std::to_string(op.number) +
                                 " renames a name the model does not know: " + op.path);
        return;
    }
    const int node = moved->second;
    if (model.nodes[size_t(node)].folder) {
        model.problems.push_back("operation " + std::to_string(op.number) +
                                 " renames a folder, which the model does not follow");
        return;
    }
    if ((op.size & kRenameExchange) != 0) {
        auto other = to->current.find(toLeaf);
        if (other == to->current.end() || fromParent != toParent) {
            model.problems.push_back("operation " + std::to_string(op.number) +
                                     " exchanges names the model cannot follow");
            return;
        }
        std::swap(moved->second, other->second);
        from->pending.push_back({NameChange::kExchange, fromLeaf, toLeaf, -1});
        NoteVersion(model, op.path, moved->second);
        NoteVersion(model, op.path2, other->second);
        return;
    }
    from->current.erase(moved);
    to->current[toLeaf] = node;
    if (fromParent == toParent) {
        from->pending.push_back({NameChange::kRename, fromLeaf, toLeaf, node});
    } else {
        // Two folders, each made durable by its own sync.
        from->pending.push_back({NameChange::kUnlink, fromLeaf, "", -1});
        to->pending.push_back({NameChange::kLink, toLeaf, "", node});
    }
    NoteVersion(model, op.path, -1);
    NoteVersion(model, op.path2, node);
}

void ApplyNameChange(std::map<std::string, int>& entries, const NameChange& change) {
    switch (change.kind) {
    case NameChange::kLink:
        entries[change.name] = change.node;
        break;
    case NameChange::kUnlink:
        entries.erase(change.name);
        break;
    case NameChange::kRename: {
        auto moved = entries.find(change.name);
        if (moved == entries.end()) break; // its source was lost: so is the rename
        const int node = moved->second;
        entries.erase(moved);
        entries[change.name2] = node;
        break;
    }
    case NameChange::kExchange: {
        auto a = entries.find(change.name), b = entries.find(change.name2);
        if (a != entries.end() && b != entries.end()) std::swap(a->second, b->second);
        break;
    }
    }
}

void ApplyData(std::string& bytes, const DataChange& change) {
    if (change.truncate) {
        bytes.resize(size_t(change.offset), '\0');
        return;
    }
    const size_t end = size_t(change.offset) + change.bytes.size();
    if (bytes.size() < end) bytes.resize(end, '\0');
    bytes.replace(size_t(change.offset), change.bytes.size(), change.bytes);
}

void MakeDurable(Model& model, int node) {
    Node& n = model.nodes[size_t(node)];
    n.durable = n.current;
    n.pending.clear();
    for (const auto& [path, folder] : model.folders)
        for (const auto& [leaf, id] : folder.current)
            if (id == node) model.lastSynced[Join(path, leaf)] = n.current;
}

long long ToNumber(const std::string& text) {
    return text.empty() ? 0 : std::stoll(text);
}

} // namespace

Log ReadLog(const std::string& path) {
    Log log;
    const std::string bytes = ReadAll(path);
    size_t at = bytes.find('\n');
    const std::string kHead = "tracelog-fault-log 1 ";
    if (at == std::string::npos || bytes.compare(0, kHead.size(), kHead) != 0) {
        log.problem = "no fault log at " + path;
        return log;
    }
    const std::string first = bytes.substr(kHead.size(), at - kHead.size());
    log.folder = first.substr(std::min(first.find(' '), first.size() - 1) + 1);
    ++at;
    while (at < bytes.size()) {
        if (bytes.compare(at, kHead.size(), kHead) == 0) {
            log.problem = "a second process wrote to the log: " +
                          bytes.substr(at, bytes.find('\n', at) - at) +
                          "; the model follows one process";
            return log;
        }
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            log.problem = "the log ends inside a record";
            return log;
        }
        std::vector<std::string> fields;
        size_t start = at;
        for (size_t tab; (tab = bytes.find('\t', start)) < end; start = tab + 1)
            fields.push_back(bytes.substr(start, tab - start));
        fields.push_back(bytes.substr(start, end - start));
        if (fields.size() != 10) {
            log.problem = "a record of " + std::to_string(fields.size()) + " fields";
            return log;
        }
        Operation op;
        op.number = long(ToNumber(fields[0]));
        op.kind = fields[1];
        op.result = long(ToNumber(fields[2]));
        op.error = int(ToNumber(fields[3]));
        op.inode = uint64_t(std::stoull(fields[4]));
        op.offset = ToNumber(fields[5]);
        op.size = ToNumber(fields[6]);
        const size_t payload = size_t(ToNumber(fields[7]));
        op.path = fields[8];
        op.path2 = fields[9];
        if (end + 1 + payload + 1 > bytes.size()) {
            log.problem = "the log ends inside the bytes of operation " + fields[0];
            return log;
        }
        op.payload = bytes.substr(end + 1, payload);
        at = end + 1 + payload + 1;
        if (op.kind == "CUT")
            log.cutAt = op.number;
        else
            log.operations.push_back(std::move(op));
    }
    return log;
}

std::vector<std::string> UnderLayer(const std::string& folder, const std::string& log,
                                    const LayerOptions& options,
                                    const std::vector<std::string>& argv) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> line = {
        "env",
        std::string("LD_PRELOAD=") + TRACELOG_FAULT_LAYER,
        // An instrumented program must accept a library loaded ahead of its sanitizer runtime.
        std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan ? std::string(asan) + ":" : "") +
            "verify_asan_link_order=0",
        "TRACELOG_FAULT_DIR=" + folder,
        "TRACELOG_FAULT_LOG=" + log,
        "TRACELOG_FAULT_CUT=" + std::to_string(options.cutAt),
        "TRACELOG_FAULT_PAUSE_US=" + std::to_string(options.pauseMicros),
        "TRACELOG_FAULT_SKIP_SYNC=1",
    };
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

Image TakeImage(const std::string& dir) {
    Image image;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string rel = fs::relative(it->path(), dir).string();
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) continue;
        Entry entry;
        entry.inode = uint64_t(info.st_ino);
        if (S_ISDIR(info.st_mode)) {
            entry.folder = true;
        } else if (S_ISREG(info.st_mode)) {
            entry.bytes = ReadAll(it->path().string());
        } else {
            continue; // links, FIFOs: the model holds files and folders only
        }
        image[rel] = std::move(entry);
    }
    return image;
}

void WriteImage(const Image& image, const std::string& dir) {
    for (const auto& [rel, entry] : image) { // a folder sorts before what it holds
        const std::string path = dir + "/" + rel;
        if (entry.folder) {
            fs::create_directories(path);
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << entry.bytes;
    }
}

Model StartModel(const Image& before) {
    Model model;
    model.folders["."] = Folder{};
    for (const auto& [rel, entry] : before) { // a folder sorts before what it holds
        const int node = NewNode(model, entry.folder, entry.inode);
        model.nodes[size_t(node)].current = model.nodes[size_t(node)].durable = entry.bytes;
        if (entry.folder) model.folders[rel] = Folder{};
        auto [parent, leaf] = Split(rel);
        Folder& folder = model.folders[parent];
        folder.current[leaf] = folder.durable[leaf] = node;
        if (!entry.folder) model.versions[rel] = {Content(entry.bytes)};
    }
    return model;
}

void Apply(Model& model, const Operation& op) {
    if (op.result < 0) return; // a failed call changed nothing
    const std::string& kind = op.kind;
    if (kind == "CREATE") {
        Link(model, op.path, NewNode(model, false, op.inode), op);
    } else if (kind == "TMPFILE") {
        NewNode(model, false, op.inode);
    } else if (kind == "MKDIR") {
        const int node = NewNode(model, true, op.inode);
        model.folders[op.path] = Folder{};
        Link(model, op.path, node, op);
    } else if (kind == "TRUNCATE") {
        const int node = NodeOf(model, op);
        if (node < 0) return;
        DataChange change{true, op.size, ""};
        ApplyData(model.nodes[size_t(node)].current, change);
        model.nodes[size_t(node)].pending.push_back(change);
    } else if (kind == "WRITE") {
        const int node = NodeOf(model, op);
        if (node < 0 || op.payload.empty()) return;
        DataChange change{false, op.offset, op.payload};
        ApplyData(model.nodes[size_t(node)].current, change);
        model.nodes[size_t(node)].pending.push_back(change);
    } else if (kind == "FSYNC" || kind == "FDATASYNC") {
        const int node = NodeOf(model, op);
        if (node >= 0) MakeDurable(model, node);
    } else if (kind == "SYNCDIR") {
        Folder* folder = FolderOf(model, op.path, op);
        if (folder == nullptr) return;
        for (const NameChange& change : folder->pending)
            ApplyNameChange(folder->durable, change);
        folder->pending.clear();
    } else if (kind == "SYNCALL") {
        for (size_t node = 0; node < model.nodes.size(); ++node)
            MakeDurable(model, int(node));
        for (auto& [path, folder] : model.folders) {
            folder.durable = folder.current;
            folder.pending.clear();
        }
    } else if (kind == "RENAME") {
        Rename(model, op);
    } else if (kind == "LINK") {
        const int node = NodeOf(model, op);
        if (node >= 0) Link(model, op.path2, node, op);
    } else if (kind == "UNLINK" || kind == "RMDIR") {
        Unlink(model, op.path, op);
    } else if (kind == "CLOSE") {
        // Closing makes nothing durable.
    } else {
        model.problems.push_back("operation " + std::to_string(op.number) + " of kind " + kind +
                                 ", which the model does not know");
    }
}

Model Replay(const Image& before, const Log& log) {
    Model model = StartModel(before);
    for (const Operation& op : log.operations)
        Apply(model, op);
    return model;
}

Content CurrentContent(const Model& model, const std::string& name) {
    auto [parent, leaf] = Split(name);
    auto folder = model.folders.find(parent);
    if (folder == model.folders.end()) return std::nullopt;
    auto entry = folder->second.current.find(leaf);
    if (entry == folder->second.current.end()) return std::nullopt;
    return model.nodes[size_t(entry->second)].current;
}

const char* KeepName(Keep keep) {
    switch (keep) {
    case Keep::kSyncedOnly:
        return "synced only";
    case Keep::kEverything:
        return "everything kept";
    case Keep::kSeeded:
        return "seeded";
    }
    return "";
}

Image PowerCut(const Model& model, Keep keep, uint64_t seed) {
    uint64_t state = seed;
    auto draw = [&](uint64_t of) { return platform::SplitMix64(state) % of; };

    std::map<std::string, std::map<std::string, int>> entries;
    for (const auto& [path, folder] : model.folders) {
        std::map<std::string, int> kept = folder.durable;
        for (const NameChange& change : folder.pending)
            if (keep == Keep::kEverything || (keep == Keep::kSeeded && draw(2) == 0))
                ApplyNameChange(kept, change);
        entries[path] = std::move(kept);
    }

    std::map<int, std::string> contents;
    auto contentOf = [&](int id) -> const std::string& {
        auto found = contents.find(id);
        if (found != contents.end()) return found->second;
        const Node& node = model.nodes[size_t(id)];
        std::string bytes;
        if (keep == Keep::kEverything) {
            bytes = node.current;
        } else {
            bytes = node.durable;
        }
        if (keep == Keep::kSeeded) {
            std::vector<DataChange> kept;
            for (const DataChange& change : node.pending) {
                if (change.truncate) {
                    if (draw(2) == 0) kept.push_back(change);
                    continue;
                }
                const uint64_t choice = draw(3);
                if (choice == 0) continue; // lost
                if (choice == 1) {
                    kept.push_back(change);
                    continue;
                }
                // In part: the sectors it touches, each kept or lost.
                long long at = change.offset;
                const long long end = change.offset + (long long)change.bytes.size();
                while (at < end) {
                    const long long pieceEnd =
                        std::min(end, (at / kSectorBytes + 1) * kSectorBytes);
                    if (draw(2) == 0)
                        kept.push_back({false, at,
                                        change.bytes.substr(size_t(at - change.offset),
                                                            size_t(pieceEnd - at))});
                    at = pieceEnd;
                }
            }
            for (size_t i = kept.size(); i > 1; --i)
                std::swap(kept[i - 1], kept[draw(i)]);
            for (const DataChange& change : kept)
                ApplyData(bytes, change);
            if (draw(4) == 0 && node.current.size() > bytes.size())
                bytes.resize(node.current.size(), '\0');
        }
        return contents.emplace(id, std::move(bytes)).first->second;
    };

    Image image;
    std::vector<std::string> folders = {"."};
    while (!folders.empty()) {
        const std::string path = folders.back();
        folders.pop_back();
        auto found = entries.find(path);
        if (found == entries.end()) continue;
        for (const auto& [leaf, id] : found->second) {
            const std::string rel = Join(path, leaf);
            Entry entry;
            entry.folder = model.nodes[size_t(id)].folder;
            if (entry.folder)
                folders.push_back(rel);
            else
                entry.bytes = contentOf(id);
            image[rel] = std::move(entry);
        }
    }
    return image;
}

} // namespace power_cut
