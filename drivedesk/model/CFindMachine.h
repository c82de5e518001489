// The drive search: one probe per address of a range (serial stations on
// one COM port, or IPv4 addresses on one UDP port pair), then three
// identification reads for every drive that answered, while a progress
// view runs. Replies arrive on the link's thread; the found records and
// the counters are safe to read from any thread.
#pragma once

#include "CProgressView.h"

#include "drivelink.h"
#include "projstore/projstore.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

class CFindMachine {
public:
    // The records kept: one /24 range.
    static constexpr int MAX_FOUND = 256;
    static constexpr uint32_t ID_PROBE = 0x0A013200;
    static constexpr uint32_t ID_MODEL_CODE = 0x0A012103;
    static constexpr uint32_t ID_SECOND_SERIAL = 0x0A013016;
    static constexpr uint32_t ID_SECOND_UDP = 0x0A011002;
    static constexpr uint32_t ID_THIRD = 0x0A011006;
    static constexpr uint16_t TASK_TIMEOUT = 500;
    static constexpr uint8_t TASK_TRIES = 2;

    CFindMachine();
    ~CFindMachine();
    CFindMachine(const CFindMachine &) = delete;
    CFindMachine &operator=(const CFindMachine &) = delete;

    // Searches n addresses from the record's first address (at most
    // MAX_FOUND); the number of drives found, -1 when no link could be
    // had, 0 for a link kind other than 1 or 0. Returns when the progress
    // view closes.
    int Search(const tagConverterInfo *pInfo, int n);
    bool AddProbeTask(uint32_t nAddress);
    bool AddIdentifyTasks(uint32_t nAddress);
    static void SFunCallback_Reply(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                   uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                   enCommuType eType, enCommuState eState, uint8_t nResult);

    // The model name of a model code, or null.
    static const char *ModelOfCode(int code);
    // A copy of found record i (0 to m_nFound - 1).
    tagConverterInfo GetFound(int i) const;
    int GetFoundCount() const { return m_nFound; }
    int GetAnswerCount() const { return m_nAnswers; }

    // The last search ended before every address was settled: the user
    // cancelled it, and the drives found so far are all there is.
    bool m_bCancelled = false;
    CProgressView *m_pProgress = nullptr;
    tagConverterInfo m_Found[MAX_FOUND];          // under m_Lock while a search runs
    tagConverterInfo m_Params;
    std::atomic<int> m_nFound{0};
    int m_nAddressCount = 0;
    std::atomic<int> m_nAnswers{0};
    std::atomic<CCommuManage *> m_pCommuManage{nullptr};

private:
    tagTaskItem MakeTask(int queue, uint32_t id, uint32_t nAddress, uint8_t function, uint32_t reg) const;
    void OnReply(uint32_t nAddress, uint8_t nFunction, const uint16_t *pData, uint32_t nCount, enCommuType eType,
                 uint8_t nResult);
    void CountSteps(int steps);

    mutable std::mutex m_Lock;
    bool m_bClosed = false;                       // under m_Lock: replies after the search are dropped
    bool m_bUdp = false;
    QString m_strNotIdentified;
    QString m_strStepFormat;
};
