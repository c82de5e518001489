/*
 * Edits a copy of the chart's colours together with the auto-save choice, and hands the result on
 * when OK is pressed. Colour buttons change m_Settings alone, while the switch and the folder stay
 * in their controls until OnOK reads them, so Cancel leaves the current settings as they were.
 * OnOK merges both into the current settings, applies them, writes the project's colour file and
 * then tells the chart view, if there is one.
 */
#include "CDlgColorSet.h"

#include "CFormviewOsciView.h"

#include "CommonDialogs.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Button id, the colour's index in the file, the language key.
struct tagColorButton {
    int id;
    int index;
    const char *key;
};
// The rows stand in screen order, which differs from the file's order: the grid button comes
// before the cursor button, but their indexes are 4 and 3. OnColorButton uses the index directly
// as the position in m_Settings.colors.
constexpr tagColorButton kColorButtons[] = {
    {CDlgColorSet::IDC_BACK, 0, "CDlgColorSet_107"},   {CDlgColorSet::IDC_FRAME, 1, "CDlgColorSet_108"},
    {CDlgColorSet::IDC_TEXT, 2, "CDlgColorSet_110"},   {CDlgColorSet::IDC_GRID, 4, "CDlgColorSet_111"},
    {CDlgColorSet::IDC_CURSOR, 3, "CDlgColorSet_112"},
};

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

QPushButton *Button(QWidget *parent, int id, const char *key)
{
    auto *b = new QPushButton(Text(key), parent);
    SetDlgCtrlID(b, id);
    return b;
}

QGroupBox *Group(QWidget *parent, int id, const char *key)
{
    auto *g = new QGroupBox(Text(key), parent);
    SetDlgCtrlID(g, id);
    return g;
}

} // namespace

CDlgColorSet::CDlgColorSet(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Text("CDlgColorSet_103"));
    auto *layout = new QVBoxLayout(this);
    QGroupBox *groups[2] = {Group(this, IDC_GROUP_BACK, "CDlgColorSet_106"),
                            Group(this, IDC_GROUP_LINES, "CDlgColorSet_109")};
    auto *backRow = new QHBoxLayout(groups[0]);
    auto *lineRow = new QHBoxLayout(groups[1]);
    for (const tagColorButton &c : kColorButtons) {
        // Indexes 0 and 1 go into the first group, 2 to 4 into the second.
        QPushButton *b = Button(c.index < 2 ? groups[0] : groups[1], c.id, c.key);
        (c.index < 2 ? backRow : lineRow)->addWidget(b);
        const int index = c.index;
        connect(b, &QPushButton::clicked, this, [this, index] { OnColorButton(index); });
    }
    layout->addWidget(groups[0]);
    layout->addWidget(groups[1]);

    QGroupBox *save = Group(this, IDC_GROUP_SAVE, "CDlgColorSet_113");
    auto *saveRow = new QGridLayout(save);
    m_pAutoSave = new QCheckBox(Text("CDlgColorSet_114"), save);
    SetDlgCtrlID(m_pAutoSave, IDC_AUTOSAVE);
    m_pFolder = new QLineEdit(save);
    SetDlgCtrlID(m_pFolder, IDC_FOLDER);
    // The folder cannot be typed in; OnBrowse is what changes it.
    m_pFolder->setEnabled(false);
    m_pBrowse = Button(save, IDC_BROWSE, "CDlgColorSet_115");
    saveRow->addWidget(m_pAutoSave, 0, 0);
    saveRow->addWidget(m_pFolder, 1, 0);
    saveRow->addWidget(m_pBrowse, 1, 1);
    layout->addWidget(save);
    // The clicked signal comes from the user, not from setChecked, so OnInitDialog has to set the
    // state of the browse button itself.
    connect(m_pAutoSave, &QCheckBox::clicked, this, &CDlgColorSet::OnAutoSave);
    connect(m_pBrowse, &QPushButton::clicked, this, &CDlgColorSet::OnBrowse);

    auto *buttons = new QHBoxLayout;
    QPushButton *ok = Button(this, IDC_OK, "CDlgColorSet_104");
    QPushButton *cancel = Button(this, IDC_CANCEL, "CDlgColorSet_105");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CDlgColorSet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes into the controls created above.
    OnInitDialog();
}

int CDlgColorSet::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgColorSet::OnInitDialog()
{
    m_Settings = COsciSettingsFiles::CurrentColorSet();
    m_pAutoSave->setChecked(m_Settings.bAutoSave);
    m_pFolder->setText(m_Settings.strFolder);
    m_pBrowse->setEnabled(m_Settings.bAutoSave);
}

void CDlgColorSet::OnColorButton(int index)
{
    uint32_t chosen = 0;
    // The index is checked before it reaches the array of five colours. The choice arrives in a
    // separate variable, so a cancelled colour dialog leaves the old colour in place.
    if (index >= 0 && index < 5 && ChooseColorDialog(this, m_Settings.colors[index], &chosen))
        m_Settings.colors[index] = chosen;
}

void CDlgColorSet::OnAutoSave()
{
    m_pBrowse->setEnabled(m_pAutoSave->isChecked());
}

void CDlgColorSet::OnBrowse()
{
    QString folder;
    if (BrowseForFolderDialog(this, &folder))
        m_pFolder->setText(folder);
}

void CDlgColorSet::OnOK()
{
    // Starts from the settings in force, not from m_Settings, so whatever this dialog does not
    // edit keeps its current value.
    tagOsciColorSettings s = COsciSettingsFiles::CurrentColorSet();
    s.bAutoSave = m_pAutoSave->isChecked();
    // Switched off, the stored folder stays for the next time.
    if (s.bAutoSave)
        s.strFolder = m_pFolder->text();
    std::copy(std::begin(m_Settings.colors), std::end(m_Settings.colors), std::begin(s.colors));
    // The settings are applied before the file is written. When writing fails, the return below
    // skips both the chart's update and accept.
    COsciSettingsFiles::ApplyColorSet(s);
    const QString path = COsciSettingsFiles::FileIn(COsciSettingsFiles::ProjectFolder(), COsciSettingsFiles::COLOR_FILE);
    if (!COsciSettingsFiles::WriteColorSet(path, s))
        return;
    // The chart view may not exist; the settings are then applied and saved all the same.
    if (g_pFormviewOsciView)
        g_pFormviewOsciView->OnColorsChanged();
    accept();
}
