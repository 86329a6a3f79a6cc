<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
        <translation>The profile's database is damaged and could not be repaired. Restore it from a backup.</translation>
    </message>
    <message id="ErrorWorkDatabaseMessage">
        <source>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</source>
        <translation>Your data could not be read or saved. Please try again; if it happens again, restart Dorvask.</translation>
    </message>
    <message id="RepearedDatabaseWaitMessage">
        <source>Repairing the profile's database…</source>
        <translation>Repairing the profile's database…</translation>
    </message>
</context>
</TS>
