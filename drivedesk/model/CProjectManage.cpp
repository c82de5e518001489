/*
 * Creates, opens, changes and closes projects, keeping the list of drive objects in step with the
 * records of m_ProjectFile. MakeMachine turns a record into a listed drive, and Connect starts its
 * link only afterwards, once the cached values are loaded. The list changes under an exclusive
 * m_ListLock, and m_MachineIndex must follow each change before the lock is released. Drives and
 * records pair up by position, so their order matters. Failures are left as texts in m_strFailure
 * and m_strFileError, which the operations clear before they start.
 */
#include "CProjectManage.h"

#include "CMachine.h"
#include "CProjectViews.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "TextFormat.h"

#include <QDir>

#include <algorithm>

CProjectManage g_ProjectManage;

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string S(const QString &text)
{
    return text.toStdString();
}

bool SameSerialLine(const tagConverterInfo &a, const tagConverterInfo &b)
{
    // These settings belong to the serial port as a whole, so drives that share a port must agree
    // on all four.
    return a.nDataBits == b.nDataBits && a.nStopBits == b.nStopBits && a.nBaud == b.nBaud &&
           a.cParity == b.cParity;
}

} // namespace

bool SharesUdpPort(const tagConverterInfo &a, const tagConverterInfo &b)
{
    if (a.nIPAddress != b.nIPAddress)
        return false;
    // Each drive uses two ports at its address, and one number in common is enough for a clash.
    // Ports 500 and 501 clash with 501 and 502.
    return a.nPort == b.nPort || a.nPort == b.nOsciPort || a.nOsciPort == b.nPort || a.nOsciPort == b.nOsciPort;
}

bool IsMachineConfigValid(const QString &model, const QString &variant)
{
    const tagMachineTables *tables = FindMachineConfig(model, variant);
    // Tables that are found but not marked valid count the same as missing ones.
    return tables && tables->bValid;
}

CProjectManage::CProjectManage() = default;

// The drives are deleted by the main window before this runs; the file
// closes itself.
CProjectManage::~CProjectManage() = default;

void CProjectManage::Connect(CMachine *pMachine, const tagConverterInfo &info)
{
    // Link type 1 is UDP and anything else is treated as serial. m_nAddress holds the IP address
    // in the first case and the station number in the second, and it is set before the link
    // starts.
    if (info.nLinkType == 1) {
        pMachine->m_nAddress = int32_t(info.nIPAddress);
        pMachine->ConnectUdp(static_cast<unsigned short>(info.nPort), static_cast<unsigned short>(info.nOsciPort));
        return;
    }
    pMachine->m_nAddress = info.nStation;
    tagSerialInfo serial;
    serial.ComPort = info.nComPort;
    serial.BaudRate = info.nBaud;
    serial.DataBits = info.nDataBits;
    serial.StopBits = info.nStopBits;
    serial.Parity = info.cParity;
    // A drive that cannot connect stays off line; its watchdog retries.
    pMachine->ConnectSerial(serial);
}

QString CProjectManage::StoreFailure(enErrorMessage e, const std::string &file, const std::string &drive)
{
    const auto text = [](const char *key) { return GetLangText(QString::fromLatin1(key)); };
    const QString path = QDir::toNativeSeparators(Q(file));
    // This error is about the folder itself, so it is tested first and the drive's name is left
    // out even when one is given.
    if (e == EM_FOLDER_NOT_OURS)
        return FormatText(text("IDS_CMainFrame_ForeignFolder"), path);
    // With a drive name the text tells the path and the drive. Only the cases without one reach
    // the switch below.
    if (!drive.empty())
        return FormatText(text(e == EM_INVALID_CONTENT ? "IDS_CMainFrame_str48" : "IDS_CMainFrame_str47"), path,
                          Q(drive));
    switch (e) {
    case EM_CREATE_FAILED:
    case EM_OPEN_FAILED: return text("IDS_CMainFrame_str44");
    case EM_INVALID_CONTENT: return text("IDS_CMainFrame_str45");
    // Errors without a text of their own show their number.
    default: return FormatText(text("IDS_CMainFrame_str46"), int(e));
    }
}

QString CProjectManage::NoTablesFailure(const tagConverterInfo &info)
{
    return FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str49")), Q(info.strName), Q(info.strModel),
                      Q(info.strVersion));
}

CMachine *CProjectManage::MakeMachine(const tagConverterInfo &info)
{
    const QString model = Q(info.strModel);
    const QString variant = Q(info.strVersion);
    // The tables and the folder are both checked before the drive is created, so a null result
    // leaves nothing in the list.
    if (!IsMachineConfigValid(model, variant))
        return nullptr;
    CConverterFile *folder = m_ProjectFile.FindConverterFile(info.strName);
    if (!folder)
        return nullptr;
    auto *machine = new CMachine(model, variant);
    machine->m_pConverterFile = folder;
    {
        std::unique_lock<std::shared_mutex> lock(m_ListLock);
        // The drive goes to the end of the list. RestoreMachine relies on this when it moves a
        // drive back to its old place.
        m_MachineList.push_back(machine);
        IndexMachines();
    }
    // The drive reads its cached values from the folder before its link
    // starts asking the drive.
    machine->SyncDataFile(model, variant);
    return machine;
}

void CProjectManage::NoteFileError()
{
    // An empty error leaves the earlier text standing, so callers clear m_strFileError before the
    // operation they want to judge.
    const std::string error = m_ProjectFile.GetLastFileError();
    if (!error.empty())
        m_strFileError = Q(error);
}

QString CProjectManage::WithFileError(const QString &text) const
{
    if (m_strFileError.isEmpty())
        return text;
    return FormatText(GetLangText(QStringLiteral("IDS_CProjectManage_SystemError")), text, m_strFileError);
}

bool CProjectManage::CreateProject(const QString &folder, const QString &name, const tagConverterInfo *pInfo)
{
    if (!pInfo)
        return false;
    return CreateProject(folder, name, std::vector<tagConverterInfo>{*pInfo});
}

std::vector<tagValueInfo> CProjectManage::StatusRows(const tagConverterInfo &info)
{
    const tagMachineTables *tables = FindMachineConfig(Q(info.strModel), Q(info.strVersion));
    std::vector<tagValueInfo> rows;
    if (!tables || !tables->pStatus)
        return rows;
    // A negative count is taken as no rows. Each row then gets one value, its own number, so three
    // rows hold 0, 1 and 2.
    rows.resize(size_t(std::max(tables->pStatus->count, 0)));
    for (size_t row = 0; row < rows.size(); ++row) {
        rows[row].nValueCount = 1;
        rows[row].nValue[0] = int32_t(row);
    }
    return rows;
}

bool CProjectManage::CreateProject(const QString &folder, const QString &name, const std::vector<tagConverterInfo> &drives)
{
    // The old drives go first, before m_ProjectFile turns to the new project. They are gone even
    // if the creation then fails.
    if (!m_MachineList.empty())
        DeleteAllMachines();
    m_strProjectPath.clear();
    m_strFileError.clear();
    m_strFailure.clear();
    m_strDropped.clear();
    // A drive that cannot be made is found before anything is written.
    for (const tagConverterInfo &info : drives) {
        if (!IsMachineConfigValid(Q(info.strModel), Q(info.strVersion))) {
            m_strFailure = NoTablesFailure(info);
            return false;
        }
    }
    const auto prepare = [](CConverterFile &file) {
        const std::vector<tagValueInfo> rows = StatusRows(file.GetInfo());
        // A drive without status rows needs no preparation and counts as done.
        return rows.empty() || file.AddRuntimes(rows);
    };
    if (const enErrorMessage e = m_ProjectFile.CreateProject(S(folder), S(name), drives, prepare); e != EM_SUCCESS) {
        NoteFileError();
        // The drive is named only when creating something for it failed. Other errors get the
        // general texts.
        const bool ofDrive = e == EM_CREATE_FAILED && !m_ProjectFile.GetFailedDrive().empty();
        m_strFailure = StoreFailure(e, m_ProjectFile.GetFailedFile(),
                                    ofDrive ? m_ProjectFile.GetFailedDrive() : std::string());
        return false;
    }
    const tagProjectSaveInfo info = m_ProjectFile.GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        CMachine *machine = MakeMachine(*info.pConverterInfo[i]);
        if (!machine)
            continue;
        machine->m_bHexDisplay = false;
        Connect(machine, *info.pConverterInfo[i]);
        if (CProjectViews *views = GetProjectViews())
            views->OnMachineAdded(machine);
    }
    // The caller gave only a folder and a name, so the full path is asked of the project file.
    m_strProjectPath = Q(m_ProjectFile.GetProjectFile().GetProjectFilePath());
    return true;
}

bool CProjectManage::OpenProject(const QString &path)
{
    if (!m_MachineList.empty())
        DeleteAllMachines();
    m_strProjectPath.clear();
    m_strFileError.clear();
    m_strFailure.clear();
    m_strDropped.clear();
    const enErrorMessage opened = m_ProjectFile.OpenProject(S(path));
    // This runs before the result is tested, so entries dropped while reading are reported even
    // when the opening fails.
    NoteDroppedEntries();
    if (const enErrorMessage e = opened; e != EM_SUCCESS) {
        NoteFileError();
        m_strFailure = StoreFailure(e, m_ProjectFile.GetFailedFile(), m_ProjectFile.GetFailedDrive());
        return false;
    }
    const tagProjectSaveInfo info = m_ProjectFile.GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        const tagConverterInfo *record = info.pConverterInfo[i];
        if (!record)
            return false;
        CMachine *machine = MakeMachine(*record);
        // Unlike in CreateProject, a single drive that cannot be made ends the opening, and
        // m_strProjectPath stays empty.
        if (!machine) {
            m_strFailure = NoTablesFailure(*record);
            return false;
        }
        Connect(machine, *record);
    }
    m_strProjectPath = path;
    return true;
}

void CProjectManage::NoteDroppedEntries()
{
    const CProjectFile &file = m_ProjectFile.GetProjectFile();
    // Without dropped entries m_strDropped keeps the empty text its caller gave it.
    if (file.GetDroppedEntries().empty())
        return;
    const auto text = [](const char *key) { return GetLangText(QString::fromLatin1(key)); };
    QString list;
    for (const tagDroppedEntry &d : file.GetDroppedEntries()) {
        const QString name = Q(d.strName);
        QString why;
        switch (d.nReason) {
        // The field's name comes from a key built with its number, so field 3 uses
        // IDS_CProjectManage_Field3.
        case tagDroppedEntry::BAD_NUMBER:
            why = FormatText(text("IDS_CProjectManage_DropNumber"), name,
                             text(("IDS_CProjectManage_Field" + std::to_string(d.nField)).c_str()), Q(d.strValue));
            break;
        case tagDroppedEntry::NOT_STORABLE: why = FormatText(text("IDS_CProjectManage_DropNotStorable"), name); break;
        case tagDroppedEntry::DUPLICATE: why = FormatText(text("IDS_CProjectManage_DropDuplicate"), name); break;
        default:
            // An entry without a name cannot be named in the message and gets a text of its own.
            why = name.isEmpty() ? text("IDS_CProjectManage_DropNoName")
                                 : FormatText(text("IDS_CProjectManage_DropNotEntry"), name);
        }
        // Each reason begins with a line break, so the list starts on a new line inside the
        // surrounding text.
        list += QStringLiteral("\n") + why;
    }
    m_strDropped = FormatText(text("IDS_CProjectManage_Dropped"), list,
                              QDir::toNativeSeparators(Q(file.GetDroppedCopy())));
}

void CProjectManage::ReleaseDroppedFolder(const QString &name)
{
    m_ProjectFile.ReleaseDroppedFolder(S(name));
}

QString CProjectManage::GetDriveFolder(const QString &name)
{
    return QDir::toNativeSeparators(Q(m_ProjectFile.GetProjectFolder() + "/") + name);
}

QString CProjectManage::CloseProject()
{
    // The drives' threads write into the data folders, so they have to end before the project file
    // is closed.
    DeleteAllMachines();
    m_ProjectFile.CloseProject();
    m_strProjectPath.clear();
    return m_strProjectPath;
}

bool CProjectManage::AddMachine(const tagConverterInfo *pInfo)
{
    // AddMachines returns how many drives were started, so 1 means that this one was.
    return pInfo && AddMachines({*pInfo}) == 1;
}

int CProjectManage::AddMachines(const std::vector<tagConverterInfo> &infos)
{
    m_bFolderRefused = false;
    m_KeptFolderDrives.clear();
    m_strFailure.clear();
    m_strFileError.clear();
    // Checked before the project file is written, so a drive that cannot be
    // made leaves no record behind.
    std::vector<tagConverterInfo> valid;
    for (const tagConverterInfo &info : infos) {
        if (IsMachineConfigValid(Q(info.strModel), Q(info.strVersion)))
            valid.push_back(info);
        else
            NoteFailure(NoTablesFailure(info));
    }
    // Their folders and records all at once: one wait for the disk.
    const std::vector<enErrorMessage> results = m_ProjectFile.AddConverters(valid);
    NoteFileError();
    int added = 0;
    // results[i] belongs to valid[i], not to infos[i], because drives without tables were left out
    // above.
    for (size_t i = 0; i < valid.size(); ++i) {
        // A folder that belongs to a dropped entry is not noted as a failure. The drive is set
        // aside in m_KeptFolderDrives instead.
        if (results[i] == EM_FOLDER_OF_DROPPED)
            m_KeptFolderDrives.push_back(valid[i]);
        else if (results[i] == EM_FOLDER_NOT_OURS) {
            // The flag is kept beside the text so that this refusal can be told from other
            // failures.
            m_bFolderRefused = true;
            NoteFailure(StoreFailure(results[i], m_ProjectFile.GetProjectFolder() + "/" + valid[i].strName,
                                     std::string()));
        } else if (results[i] != EM_SUCCESS)
            NoteFailure(StoreFailure(results[i], std::string(), std::string()));
        else if (StartAddedMachine(valid[i]))
            ++added;
    }
    return added;
}

void CProjectManage::NoteFailure(const QString &text)
{
    // The first failure stands, so with several drives the text tells what went wrong first.
    if (m_strFailure.isEmpty())
        m_strFailure = text;
}

bool CProjectManage::StartAddedMachine(const tagConverterInfo &info)
{
    CMachine *machine = MakeMachine(info);
    // From here on, written is false either when no drive could be made or when its status rows
    // could not be stored.
    bool written = machine != nullptr;
    if (const std::vector<tagValueInfo> rows = StatusRows(info); machine && !rows.empty()) {
        CConverterFile *folder = machine->m_pConverterFile;
        // The folder is written under the drive's own lock, the same one under which
        // ModifyMachineLink changes it.
        machine->WithLock([&] {
            try {
                folder->AddRuntimes(rows);
            } catch (const CFileException &e) {
                // An error noted earlier in the same call is kept.
                if (m_strFileError.isEmpty())
                    m_strFileError = Q(e.what());
                written = false;
            }
        });
    }
    if (!written) {
        // A drive whose folder cannot be written is not added half.
        NoteFailure(machine ? StoreFailure(EM_CREATE_FAILED, machine->m_pConverterFile.load()->GetFolder(), info.strName)
                            : StoreFailure(EM_DRIVE_NOT_FOUND, std::string(), std::string()));
        // The failure text above still read the drive's folder, so the drive may be deleted only
        // after it was built.
        if (machine) {
            std::unique_lock<std::shared_mutex> lock(m_ListLock);
            m_MachineList.remove(machine);
            IndexMachines();
            delete machine;
        }
        // The record was written before the drive was made, so it has to be taken back in both
        // failure cases.
        m_ProjectFile.DelConverter(info.strName);
        return false;
    }
    machine->m_bHexDisplay = false;
    // The link starts last, when the status rows are already in the folder.
    Connect(machine, info);
    if (CProjectViews *views = GetProjectViews())
        views->OnMachineAdded(machine);
    return true;
}

bool CProjectManage::DeleteMachine(CMachine *pMachine)
{
    // The pointer is only looked up in the index and not followed, so one that is no longer listed
    // is refused without being touched.
    if (!HasMachine(pMachine))
        return false;
    // The name is copied now because the drive no longer exists when its record is deleted.
    const std::string name = S(GetMachineName(pMachine));
    const tagProjectSaveInfo &info = m_ProjectFile.GetProjectFile().GetInfo();
    if (info.nConverterCount == 1 && info.pConverterInfo[0] && info.pConverterInfo[0]->strName == name) {
        // The project file refuses to lose its last drive; deleting only the
        // object would bring the drive back at the next open.
        return false;
    }
    // The views hear of the removal while the drive is still alive, so they can let go of it.
    if (CProjectViews *views = GetProjectViews())
        views->OnMachineRemoving(pMachine);
    // The place is noted before the removal so that RestoreMachine can put the drive back there.
    const int position = int(std::distance(m_MachineList.begin(),
                                           std::find(m_MachineList.begin(), m_MachineList.end(), pMachine)));
    if (m_pActiveMachine == pMachine)
        m_pActiveMachine = nullptr;
    {
        // The drive's threads write into its data folder: they stop before
        // the folder goes.
        std::unique_lock<std::shared_mutex> lock(m_ListLock);
        m_MachineList.remove(pMachine);
        IndexMachines();
        delete pMachine;
    }
    m_strFileError.clear();
    bool deleted = true;
    // By now the object is gone. If the record cannot be deleted, a new drive is made from it so
    // that list and records match again.
    if (!name.empty() && m_ProjectFile.DelConverter(name) != EM_SUCCESS) {
        NoteFileError();
        RestoreMachine(name, position);
        deleted = false;
    }
    // This call also follows a failed deletion, after the drive has been restored.
    if (CProjectViews *views = GetProjectViews())
        views->OnMachineRemoved();
    return deleted;
}

void CProjectManage::RestoreMachine(const std::string &name, int position)
{
    const tagProjectSaveInfo &info = m_ProjectFile.GetProjectFile().GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        const tagConverterInfo *record = info.pConverterInfo[i];
        if (!record || record->strName != name)
            continue;
        CMachine *machine = MakeMachine(*record);
        if (!machine)
            return;
        // Back to its place: drives and records pair up by position.
        {
            std::unique_lock<std::shared_mutex> lock(m_ListLock);
            // MakeMachine appended the drive, so it is taken off the end and inserted again. If B
            // was removed from A, B, C, the list goes from A, C, B to A, C and then to A, B, C.
            m_MachineList.pop_back();
            auto it = m_MachineList.begin();
            // The position is capped at the list's length, so the iterator cannot run past the
            // end.
            std::advance(it, std::min<size_t>(size_t(position), m_MachineList.size()));
            m_MachineList.insert(it, machine);
            IndexMachines();
        }
        // The link starts only after the drive is back in its place.
        Connect(machine, *record);
        if (CProjectViews *views = GetProjectViews())
            views->OnMachineAdded(machine);
        return;
    }
}

void CProjectManage::DeleteAllMachines()
{
    // The active drive is forgotten first, so that it does not point to a deleted object.
    m_pActiveMachine = nullptr;
    std::unique_lock<std::shared_mutex> lock(m_ListLock);
    while (!m_MachineList.empty()) {
        CMachine *machine = m_MachineList.front();
        m_MachineList.pop_front();
        // Each drive leaves the index before it is deleted, so HasMachine does not report a drive
        // that is being destroyed.
        m_MachineIndex.erase(machine);
        delete machine;
    }
}

bool CProjectManage::HasMachine(const CMachine *pMachine) const
{
    if (!pMachine)
        return false;
    return m_MachineIndex.count(pMachine) != 0;
}

int CProjectManage::IndexOfMachine(const CMachine *pMachine) const
{
    auto it = m_MachineIndex.find(pMachine);
    // -1 stands for a drive that is not listed, a null pointer included.
    return it == m_MachineIndex.end() ? -1 : it->second;
}

void CProjectManage::IndexMachines()
{
    // The caller must hold m_ListLock exclusively. The index is rebuilt as a whole because a
    // removal or insertion shifts the positions of the drives behind it.
    m_MachineIndex.clear();
    int i = 0;
    for (const CMachine *m : m_MachineList)
        m_MachineIndex[m] = i++;
}

bool CProjectManage::CheckLinkConflict(const tagConverterInfo *pInfo, const CMachine *pSkip) const
{
    if (!pInfo)
        return false;
    const tagProjectSaveInfo &info = m_ProjectFile.GetProjectFile().GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        const tagConverterInfo *other = info.pConverterInfo[i];
        if (!other)
            continue;
        // Record i and drive i are taken to be the same drive. This leaves out the one being
        // edited, which would otherwise clash with its own record.
        if (pSkip && GetMachineAt(i) == pSkip)
            continue;
        // A name may occur only once, whatever the link types.
        if (other->strName == pInfo->strName)
            return false;
        if (pInfo->nLinkType == 1 && other->nLinkType == 1) {
            if (SharesUdpPort(*pInfo, *other))
                return false;
        } else if (pInfo->nLinkType == 0 && other->nLinkType == 0) {
            if (pInfo->nComPort != other->nComPort)
                continue;
            // Drives may share a serial port if the line settings match and the stations differ.
            // Stations 1 and 2 at the same settings pass, while the same station twice or two baud
            // rates fail.
            if (!SameSerialLine(*pInfo, *other) || pInfo->nStation == other->nStation)
                return false;
        }
    }
    return true;
}

int CProjectManage::GetMachinesOnSameLink(const tagConverterInfo *pInfo, CMachine *pMachine, CMachine **pOut) const
{
    // pOut must have room for as many pointers as there are drives, since each of them may be on
    // the link.
    if (!pInfo || !pOut || !pMachine || !pMachine->m_pConverterFile.load())
        return 0;
    // present is the link the drive has now, while pInfo is the one it is to get. Drives are
    // collected by the first and checked for clashes against the second.
    const tagConverterInfo present = pMachine->m_pConverterFile.load()->GetInfo();
    int n = 0;
    for (CMachine *machine : m_MachineList) {
        CConverterFile *folder = machine->m_pConverterFile;
        if (!folder)
            continue;
        const tagConverterInfo r = folder->GetInfo();
        if ((present.nLinkType == 1 && r.nLinkType == 1 && present.nIPAddress == r.nIPAddress &&
             present.nPort == r.nPort) ||
            (present.nLinkType == 0 && r.nLinkType == 0 && present.nComPort == r.nComPort)) {
            // A drive on the present link is collected, pMachine itself among them, and skips the
            // clash tests below.
            pOut[n++] = machine;
            continue;
        }
        if (r.nLinkType == 1) {
            // A clash with a drive on another link gives 0, even if pOut has been partly filled by
            // then. Only the returned count tells which entries are valid.
            if (pInfo->nLinkType == 1 && SharesUdpPort(*pInfo, r))
                return 0;
        } else if (r.nLinkType == 0) {
            if (pInfo->nLinkType == 0 && pInfo->nComPort == r.nComPort && !SameSerialLine(*pInfo, r))
                return 0;
        }
    }
    return n;
}

bool CProjectManage::ModifyMachineLink(const tagConverterInfo *pInfo, CMachine *pMachine)
{
    if (!pInfo || !HasMachine(pMachine))
        return false;
    // The link is taken down before the settings change and is started again below even if saving
    // them fails.
    pMachine->Disconnect();
    // The settings are kept in two places, the drive's folder and the project file, and both are
    // updated.
    if (CConverterFile *folder = pMachine->m_pConverterFile)
        pMachine->WithLock([&] { folder->ModifyInfo(pInfo); });
    m_strFileError.clear();
    m_ProjectFile.ModifyInfo(pInfo);
    NoteFileError();
    Connect(pMachine, *pInfo);
    // Success is judged by whether the project file reported an error, so the text has to be
    // cleared before the change.
    return m_strFileError.isEmpty();
}

bool CProjectManage::SaveProjectAs(const QString &path, const QString &name)
{
    m_strFileError.clear();
    if (m_ProjectFile.SaveAs(S(path), S(name)))
        return true;
    NoteFileError();
    return false;
}

bool CProjectManage::SetNextDriveNumber(int number)
{
    m_strFileError.clear();
    m_ProjectFile.setMaxNum(std::to_string(number));
    NoteFileError();
    // setMaxNum is judged by the error text it leaves, which is why that text is cleared first.
    return m_strFileError.isEmpty();
}

CMachine *CProjectManage::GetMachineAt(int index) const
{
    return CMachine::GetMachineAt(m_MachineList, index);
}

QString CProjectManage::GetProjectName()
{
    if (!IsProjectOpen())
        return QString();
    return Q(m_ProjectFile.GetInfo().strProjectName);
}

QString CProjectManage::GetMachineName(const CMachine *pMachine)
{
    if (!pMachine)
        return QString();
    CConverterFile *folder = pMachine->m_pConverterFile;
    return folder ? Q(folder->GetInfo().strName) : QString();
}

tagConverterInfo CProjectManage::GetMachineRecord(CMachine *pMachine)
{
    // The record is copied under the drive's lock, so a change by ModifyMachineLink cannot be seen
    // half done. pMachine must not be null, and a drive without a folder gives a default record.
    return pMachine->WithLock([pMachine] {
        tagConverterInfo info;
        if (CConverterFile *file = pMachine->m_pConverterFile.load())
            info = file->GetInfo();
        return info;
    });
}
