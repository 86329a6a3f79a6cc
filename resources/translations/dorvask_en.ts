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
</context>
</TS>
