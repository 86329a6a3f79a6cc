-- The bank presets the program ships: one row per preset number. Each build merges them into
-- every profile's bank list; the rows themselves are application data and may be left empty.
CREATE TABLE `bankinfo` (
    `institutionId` INTEGER,
    `bankName` TEXT,
    `fiId` TEXT,
    `fiOrg` TEXT,
    `fiUrl` TEXT,
    `fiBrokerId` TEXT
);
