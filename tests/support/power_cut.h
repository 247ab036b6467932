#pragma once
// The power-cut builder: from a folder as it stood before a run and the fault layer's log of the
// run up to a cut (tests/fault_layer), the folder a power cut at that point could leave on the
// disk. The model it follows is described at the top of power_cut.cpp.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace power_cut {

// One operation of the layer's log (see tests/fault_layer/fault_layer.cpp for the kinds).
struct Operation {
    long number = 0;
    std::string kind;
    long result = 0; // below 0: the operation failed and changed nothing
    int error = 0;
    uint64_t inode = 0;
    long long offset = 0, size = 0;
    std::string path, path2; // relative to the watched folder
    std::string payload;     // a write's bytes
};

struct Log {
    std::string folder;
    std::vector<Operation> operations; // a cut's own CUT record left out
    long cutAt = 0;                    // the operation the run was cut before; 0 when it ran out
    std::string problem;               // a log that cannot be read
};

Log ReadLog(const std::string& path);

// The command line that runs argv with the fault layer preloaded, watching folder and logging
// to log: cut before operation cutAt (0: never), pausing after each write. Syncs are recorded,
// not carried out.
struct LayerOptions {
    long cutAt = 0;
    long pauseMicros = 0;
};
std::vector<std::string> UnderLayer(const std::string& folder, const std::string& log,
                                    const LayerOptions& options,
                                    const std::vector<std::string>& argv);

// A file or folder of a folder, by its path relative to it ("M1.SAV", "sub", "sub/x").
struct Entry {
    bool folder = false;
    std::string bytes;
    uint64_t inode = 0; // the system's, as taken; 0 in a built image
};
using Image = std::map<std::string, Entry>;

// The folder's regular files and folders (recursively), with their bytes and inode numbers.
Image TakeImage(const std::string& dir);
// Makes the image's files and folders in dir, an empty folder.
void WriteImage(const Image& image, const std::string& dir);

// A name's content at some moment: nullopt while the name does not exist.
using Content = std::optional<std::string>;

// The disk after a cut, as the model sees it, operation by operation.
struct DataChange {
    bool truncate = false;
    long long offset = 0; // a write's place; a truncation's length
    std::string bytes;
};
struct Node {
    bool folder = false;
    std::string current; // what the program reads now
    std::string durable; // what a power cut keeps for certain
    std::vector<DataChange> pending;
};
struct NameChange {
    enum Kind { kLink, kUnlink, kRename, kExchange } kind = kLink;
    std::string name, name2; // leaf names in the folder
    int node = -1;
};
struct Folder {
    std::map<std::string, int> current, durable; // leaf name -> node
    std::vector<NameChange> pending;
};
struct Model {
    std::vector<Node> nodes;
    std::map<std::string, Folder> folders; // by relative path, "." the watched folder
    std::map<uint64_t, int> byInode;       // the system's inode numbers -> the node they are now
    // Each name's complete contents in turn: as it stood before the run, then what it held
    // whenever a rename or a link put a file there (its bytes at that moment), and nullopt
    // whenever it was removed or renamed away.
    std::map<std::string, std::vector<Content>> versions;
    // Each name's bytes at the last completed fsync or fdatasync of the file it named.
    std::map<std::string, std::string> lastSynced;
    std::vector<std::string> problems; // operations the model cannot follow
};

Model StartModel(const Image& before);
void Apply(Model& model, const Operation& operation);
// The model after the log's operations up to the cut.
Model Replay(const Image& before, const Log& log);

// What the program sees now (nullopt: no such name).
Content CurrentContent(const Model& model, const std::string& name);

// How the builder treats what was not synced.
enum class Keep {
    kSyncedOnly, // everything not synced is lost
    kEverything, // everything is kept, in order: what a kill leaves
    kSeeded,     // a seeded choice: each name change kept or lost; of each file's unsynced
                 // writes a subset, some of them only in part, applied in a random order
};
const char* KeepName(Keep keep);

Image PowerCut(const Model& model, Keep keep, uint64_t seed);

} // namespace power_cut
