-- The profile list of a new installation: both tables in their current form, the service row
-- at the current version (so no upgrade step runs on it) and no profile yet; the program adds
-- the default profile when it finds the list empty.
CREATE TABLE `account` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `isLast` INTEGER NOT NULL DEFAULT 0,
    `email` TEXT DEFAULT '',
    `dateLastSendiCloud` DOUBLE NOT NULL DEFAULT 0,
    `dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0,
    `allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1,
    `allFilesDownload` INTEGER DEFAULT 0,
    `dateDownloadFile` DOUBLE NOT NULL DEFAULT 0,
    `typeDownloadDatabase` INTEGER DEFAULT 2,
    `enableResetPassword` INTEGER DEFAULT 1
);

CREATE TABLE `service` (
    `versionNumber` INTEGER DEFAULT 0,
    `showIPadInfo` INTEGER DEFAULT 1,
    `autoUpdateCurrency` INTEGER DEFAULT 1,
    `useiCloud` INTEGER DEFAULT 0,
    `showMacMessage` INTEGER DEFAULT 0
);

INSERT INTO `service` (`versionNumber`, `showIPadInfo`, `autoUpdateCurrency`, `useiCloud`, `showMacMessage`)
VALUES (15, 1, 1, 0, 0);
