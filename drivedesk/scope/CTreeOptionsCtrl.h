// The tree of the channel selection dialog. It keeps its own copy of the
// channel selection, taken when it is made, and enforces the limits of 20
// chosen signals in all and 10 per drive when a signal's check box is clicked.
#pragma once

#include "OsciData.h"

#include <QTreeWidget>

#include <cstdint>
#include <vector>

class CTreeOptionsCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Images of the tree's strip that are used.
    enum { IMAGE_NODE = 0, IMAGE_UNCHOSEN = 1, IMAGE_CHOSEN = 2, IMAGE_GROUP = 12, IMAGE_COUNT = 13 };
    static constexpr int MAX_PER_DRIVE = 10;

    explicit CTreeOptionsCtrl(QWidget *parent = nullptr);
    ~CTreeOptionsCtrl() override;

    // -1 when all 20 entries are in use, -2 when 10 belong to the drive, else 0.
    int CheckLimits(int driveNo) const;

    // An item with its image index (normal and selected) and its parameter.
    QTreeWidgetItem *InsertItem(const QString &text, int image, uint32_t param, QTreeWidgetItem *parent);
    static int GetItemImage(const QTreeWidgetItem *item);
    void SetItemImage(QTreeWidgetItem *item, int image);
    static uint32_t GetItemData(const QTreeWidgetItem *item);
    // The strip of 13 images of 16 x 16 pixels.
    static std::vector<QIcon> MakeImageList();

    // What a click on the item does, as a left press on it would.
    void OnItemClicked(QTreeWidgetItem *item);

    tagOsciSelect m_Selection[OSCI_CHANNEL_COUNT];

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // False when the click was refused.
    bool Toggle(QTreeWidgetItem *item);

    std::vector<QIcon> m_Images;
};
