<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="AppTitle">
        <source>Dorvask</source>
        <translation>Dorvask</translation>
    </message>
    <message id="VersionTitle">
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message id="CantRepearedDatabaseMessage">
        <source>The profile's database is damaged and could not be repaired. Restore it from a backup.</source>
        <translation>Die Datenbank des Profils ist beschädigt und konnte nicht repariert werden. Stellen Sie sie aus einer Sicherung wieder her.</translation>
    </message>
    <message id="ErrorWorkDatabaseMessage">
        <source>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</source>
        <translation>Ihre Daten konnten nicht gelesen oder gespeichert werden. Bitte versuchen Sie es erneut; wenn es wieder geschieht, starten Sie Dorvask neu.</translation>
    </message>
    <message id="RepearedDatabaseWaitMessage">
        <source>Repairing the profile's database…</source>
        <translation>Die Datenbank des Profils wird repariert…</translation>
    </message>
    <message id="TransactionType_0">
        <source>Expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="TransactionType_1">
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message id="TransactionType_2">
        <source>Transfer</source>
        <translation>Umbuchung</translation>
    </message>
    <message id="TransactionType_3">
        <source>Asset Purchase</source>
        <translation>Kauf von Vermögen</translation>
    </message>
    <message id="TransactionType_4">
        <source>Asset Sale</source>
        <translation>Verkauf von Vermögen</translation>
    </message>
    <message id="TransactionType_5">
        <source>Borrowing</source>
        <translation>Kreditaufnahme</translation>
    </message>
    <message id="TransactionType_6">
        <source>Repayment</source>
        <translation>Tilgung</translation>
    </message>
    <message id="TransactionType_7">
        <source>Opening Balance</source>
        <translation>Anfangssaldo</translation>
    </message>
    <message id="TransactionType_8">
        <source>Balance Adjustment</source>
        <translation>Saldokorrektur</translation>
    </message>
    <message id="JanuaryTitle">
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message id="FebruaryTitle">
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message id="MarchTitle">
        <source>March</source>
        <translation>März</translation>
    </message>
    <message id="AprilTitle">
        <source>April</source>
        <translation>April</translation>
    </message>
    <message id="MayTitle">
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message id="JuneTitle">
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message id="JulyTitle">
        <source>July</source>
        <translation>Juli</translation>
    </message>
    <message id="AugustTitle">
        <source>August</source>
        <translation>August</translation>
    </message>
    <message id="SeptemberTitle">
        <source>September</source>
        <translation>September</translation>
    </message>
    <message id="OctoberTitle">
        <source>October</source>
        <translation>Oktober</translation>
    </message>
    <message id="NovemberTitle">
        <source>November</source>
        <translation>November</translation>
    </message>
    <message id="DecemberTitle">
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message id="JanuaryTitleShort">
        <source>Jan</source>
        <translation>Jan.</translation>
    </message>
    <message id="FebruaryTitleShort">
        <source>Feb</source>
        <translation>Feb.</translation>
    </message>
    <message id="MarchTitleShort">
        <source>Mar</source>
        <translation>März</translation>
    </message>
    <message id="AprilTitleShort">
        <source>Apr</source>
        <translation>Apr.</translation>
    </message>
    <message id="MayTitleShort">
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message id="JuneTitleShort">
        <source>Jun</source>
        <translation>Juni</translation>
    </message>
    <message id="JulyTitleShort">
        <source>Jul</source>
        <translation>Juli</translation>
    </message>
    <message id="AugustTitleShort">
        <source>Aug</source>
        <translation>Aug.</translation>
    </message>
    <message id="SeptemberTitleShort">
        <source>Sep</source>
        <translation>Sept.</translation>
    </message>
    <message id="OctoberTitleShort">
        <source>Oct</source>
        <translation>Okt.</translation>
    </message>
    <message id="NovemberTitleShort">
        <source>Nov</source>
        <translation>Nov.</translation>
    </message>
    <message id="DecemberTitleShort">
        <source>Dec</source>
        <translation>Dez.</translation>
    </message>
</context>
</TS>
