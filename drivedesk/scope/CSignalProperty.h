// Dialog 406: one channel's display range in engineering units, its colour,
// and a shift of its recorded samples against the other channels by up to
// 2,000 ms. OK also keeps the range as the signal's default in the signal
// table of every drive the channel stands for, in that drive's
// "OscMaxMinVal.omv", and saves the channel set.
#pragma once

#include "OsciData.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class CSignalProperty : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 406,
        IDC_NAME_CAPTION = 1159,
        IDC_NAME = 1171,
        IDC_RANGE_GROUP = 1157,
        IDC_UPPER_CAPTION = 1162,
        IDC_UPPER = 1167,
        IDC_LOWER_CAPTION = 1163,
        IDC_LOWER = 1169,
        IDC_PEN_GROUP = 1158,
        IDC_COLOR = 1166,
        IDC_WIDTH_CAPTION = 1164,
        IDC_WIDTH = 1170,
        IDC_STYLE_CAPTION = 1165,
        IDC_STYLE = 1089,
        IDC_SHIFT_CAPTION = 1237,
        IDC_SHIFT = 1239,
        IDC_SHIFT_UNIT = 1238,
        IDC_SHIFT_LEFT = 1142,
        IDC_SHIFT_RIGHT = 1178,
    };
    static constexpr int MAX_SHIFT_MS = 2000;

    explicit CSignalProperty(int channel, QWidget *parent = nullptr);
    int DoModal();

    void OnColor();
    void OnOK();
    // Left moves every sample towards the start of the ring.
    void OnShift(bool left);

    // Rotates a ring by n samples (n <= 4,000) left or right.
    static void RotateRing(OsciSample *ring, int n, bool left);
    // The raw value of an engineering value, truncated toward zero; the
    // inverse of the chart's conversion. False when the channel has no factor.
    static bool RawOfValue(const tagOsciChannel &channel, double value, int32_t *pRaw);

private:
    void OnInitDialog();
    void SetTexts();
    bool StoreDriveDefaults();

    int m_nChannel;
    tagOsciChannel &m_Channel;
    int m_bZoomed;
    QString m_strOpenUpper;
    QString m_strOpenLower;
    QString m_strOpenWidth;
    QString m_strOpenNote;
    int m_nOpenStyle = 0;
    COLORREF m_clrOpen = 0;
    QString m_strNote;

    QLineEdit *m_pUpper = nullptr;
    QLineEdit *m_pLower = nullptr;
    QLineEdit *m_pWidth = nullptr;
    QComboBox *m_pStyle = nullptr;
    QLineEdit *m_pShift = nullptr;
    QPushButton *m_pLeft = nullptr;
    QPushButton *m_pRight = nullptr;
};
