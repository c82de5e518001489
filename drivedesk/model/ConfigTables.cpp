/*
 * Keeps the model list and the configurations as global state and covers their lookup, creation
 * and release. A configuration is created only for a model already listed, so the model list has
 * to be filled first. No function here takes a lock, and a returned pointer is good until its
 * configuration or row is freed.
 */
#include "ConfigTables.h"

tagMachineListItem *g_pMachineListItems[MACHINE_LIST_SIZE] = {};
std::list<tagMachineConfig *> g_MachineConfigList;

tagMachineTables *FindMachineConfig(const QString &model, const QString &variant)
{
    for (tagMachineConfig *c : g_MachineConfigList)
        if (c->strModel == model && c->strVariant == variant)
            return c->pTables;
    return nullptr;
}

tagMachineListItem *FindMachineListItem(const QString &model)
{
    for (tagMachineListItem *item : g_pMachineListItems)
        if (item && item->strModel == model)
            return item;
    return nullptr;
}

tagMachineTables *NewMachineTables()
{
    return new tagMachineTables{};
}

tagMachineTables *GetOrAddMachineConfig(const QString &model, const QString &variant)
{
    if (tagMachineTables *t = FindMachineConfig(model, variant))
        return t;
    if (!FindMachineListItem(model))
        return nullptr;
    auto *config = new tagMachineConfig;
    config->pTables = NewMachineTables();
    config->strModel = model;
    config->strVariant = variant;
    g_MachineConfigList.push_back(config);
    return config->pTables;
}

// Every record the group holds goes, with the option nodes it owns.
static void FreeGroupOptions(tagFunCodeGroup &group)
{
    // Goes by the rows held, not by count, so a row appended but not yet counted also gives up its
    // nodes.
    for (int i = 0; i < group.codes.Size(); ++i) {
        tagFunCode &code = *group.codes.Row(i);
        tagFunCodeOption *node = code.pOptions;
        // The walk ends at nOptionCount or at a null link, whichever comes first.
        for (int n = 0; n < code.nOptionCount && node; ++n) {
            tagFunCodeOption *next = node->pNext;
            delete node;
            node = next;
        }
    }
    group.codes.Clear();
    group.count = 0;
}

void FreeConfigTables(tagMachineTables *pTables, bool bBase)
{
    if (!pTables)
        return;
    // A variant holds its base's pointers, so deleting the tables for it too would free them
    // twice.
    if (bBase) {
        delete pTables->pStatus;
        delete pTables->pAlarm;
        delete pTables->pComSignal;
        delete pTables->pEthSignal;
        pTables->pStatus = nullptr;
        pTables->pAlarm = nullptr;
        pTables->pComSignal = nullptr;
        pTables->pEthSignal = nullptr;
    }
    FreeGroupOptions(pTables->extra);
    for (tagFunCodeGroup &g : pTables->groups)
        FreeGroupOptions(g);
    pTables->bValid = 0;
}

// Leaves the entry in g_MachineConfigList, which the caller must remove because it dangles
// afterwards.
void FreeMachineConfig(tagMachineConfig *pConfig)
{
    if (!pConfig)
        return;
    FreeConfigTables(pConfig->pTables, pConfig->strVariant.isEmpty());
    delete pConfig->pTables;
    delete pConfig;
}

void FreeAllMachineConfigs()
{
    // A base may go before its variants, since freeing a variant never follows the shared table
    // pointers.
    while (!g_MachineConfigList.empty()) {
        FreeMachineConfig(g_MachineConfigList.front());
        g_MachineConfigList.pop_front();
    }
    for (tagMachineListItem *&item : g_pMachineListItems) {
        delete item;
        item = nullptr;
    }
}
