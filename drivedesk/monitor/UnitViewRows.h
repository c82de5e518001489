// What the power-unit view shows, without a screen: its columns by model,
// the KQ6600 unit rows from the drive's unit data and the six KQ900 unit
// rows from group 18 of its function codes.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class CMachine;

inline constexpr int UNIT_PHASES = 3;
inline constexpr int UNITS_PER_PHASE = 12;
inline constexpr int KQ900_UNITS = 6;

bool IsKq900Family(const CMachine *pMachine);
// KQ6600, KQ900 or KQ900RECTIFIER: the models the view shows.
bool IsUnitModel(const CMachine *pMachine);

// Heading keys of the model's columns; none for the other models.
QStringList UnitColumnKeys(const QString &model);

// A version word holds two versions: "X%d.%02d" of bits 8-11 and 6-7, and
// of bits 2-5 and 0-1.
QString UnitVersionText(uint16_t version, bool second);

// KQ6600: bit u set, unit u + 1 exists in every phase.
uint16_t Kq6600UnitMask(const CMachine *pMachine);
// KQ6600 unit u (0-11) of phase 0-2: its label and columns 1 to 6 (state,
// alarms, the two versions, the whole-number and the tenths value).
QString Kq6600UnitLabel(int phase, int u);
QStringList Kq6600UnitCells(const CMachine *pMachine, int phase, int u);

// KQ900 unit row r (0-5): its label and columns 1 to 7 from group 18.
QString Kq900UnitLabel(int r);
QStringList Kq900UnitCells(const CMachine *pMachine, int r);

// The run-control panel's unit-state line for a unit state word.
QString UnitStateLineText(uint16_t state);
