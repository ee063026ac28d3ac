#pragma once
// The rig library the library column's benchmarks show: the eighteen starter
// rigs (small states under their own ids and names) and a number of the
// player's rigs, saved into a store on a folder of the run's own, loaded and
// settled. Main thread.
#include "BenchFolder.h"

#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/MainExecutor.h"
#include "Platform/Uuid.h"

#include <chrono>
#include <memory>
#include <string>

namespace brellin::bench {

class SidebarLibrary {
    // First: the folder outlives the store, whose end runs its last file jobs.
    BenchFolder _folder;

public:
    SidebarLibrary(std::string_view program, int userRigs) : _folder(program) {
        fuzzmoor::RigLibraryStoreOptions options;
        options.collationLocale = "en_US";
        store = std::make_unique<fuzzmoor::RigLibraryStore>(_folder.file(("rigs-" + std::to_string(userRigs)).c_str()),
                                                            false, options);
        store->start();
        settle();
        fuzzmoor::FuzzmoorState state;
        state.version = 1;
        const auto date = [](int n) { return platform::JsonDate(std::chrono::duration<double>(1700000000.0 + 3600.0 * n)); };
        for (const fuzzmoor::FactoryRig& rig : fuzzmoor::FactoryRigLibrary::all())
            store->save(fuzzmoor::RigEntry(rig.id, rig.name, date(0), state));
        for (int n = 0; n < userRigs; ++n)
            store->save(fuzzmoor::RigEntry(platform::Uuid::random(), "Set list rig " + std::to_string(1000 + n), date(n),
                                           state, n));
        settle();
    }

    /// Runs the file jobs and what they hand back until nothing is left.
    void settle() {
        do {
            store->flushPendingWrites();
        } while (platform::MainExecutor::current().pump() != 0);
    }

    std::unique_ptr<fuzzmoor::RigLibraryStore> store;
};

}  // namespace brellin::bench
