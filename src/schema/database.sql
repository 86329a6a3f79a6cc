-- A new profile database: every table in its current form, all of them empty but the service
-- row, which stands at the newest version with the one-off repair stage already set up, so
-- opening a copy runs no upgrade step. Column order, declared types and defaults are part of the
-- file format: readers select * and read by position, and the declared types give the columns
-- the affinity the upgrade steps rely on. No table may be WITHOUT ROWID (accounts keep theirs).

CREATE TABLE `service` (
    `versionNumber` INTEGER,
    `currencyUpdate` DOUBLE DEFAULT 0,
    `versionName` TEXT DEFAULT '',
    `syncCount` INTEGER DEFAULT 0,
    `showLocalNotifications` INTEGER DEFAULT 1,
    `notifiedSettings` INTEGER DEFAULT 0,
    `autoUpdateCurrency` INTEGER DEFAULT 0,
    `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1
);

CREATE TABLE `transactions` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0,
    `count` REAL NOT NULL DEFAULT 0,
    `description` TEXT,
    `date` DOUBLE NOT NULL DEFAULT 0,
    `transactionTypePrimaryKey` TEXT,
    `cashFlowPrimaryKey` TEXT,
    `secondCashFlowPrimaryKey` TEXT,
    `assetsPrimaryKey` TEXT,
    `liabilitiesPrimaryKey` TEXT,
    `secondSum` REAL DEFAULT 0,
    `categoryPrimaryKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0,
    `interest` REAL NOT NULL DEFAULT 0.0,
    `principal` REAL NOT NULL DEFAULT 0.0,
    `extraPayment` REAL NOT NULL DEFAULT 0.0,
    `isQuantitative` INTEGER DEFAULT 1,
    `ofxId` TEXT DEFAULT '',
    `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0,
    `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '',
    `planPrimaryKey` TEXT DEFAULT '',
    `planDate` DOUBLE NOT NULL DEFAULT 0,
    `isDeleted` INTEGER DEFAULT 0,
    `balanceAdjasmentPK` TEXT DEFAULT '',
    `isCleared` int NOT NULL DEFAULT 1,
    `checkNumber` TEXT NOT NULL DEFAULT ''
);

CREATE TABLE `balance` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT,
    `isDeleted` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0,
    `balanceType` INTEGER DEFAULT 0,
    `limitSum` REAL NOT NULL DEFAULT 0.0,
    `name` TEXT DEFAULT '',
    `imageName` TEXT DEFAULT '',
    `useReconcile` int NOT NULL DEFAULT 0,
    `useDirectConnect` int DEFAULT 0,
    `ofxAccountId` TEXT DEFAULT '',
    `ofxAccountType` int DEFAULT 0,
    `ofxAppId` TEXT DEFAULT '',
    `ofxAppVersion` TEXT DEFAULT '',
    `ofxBankId` TEXT DEFAULT '',
    `ofxBankName` TEXT DEFAULT '',
    `ofxBrokerId` TEXT DEFAULT '',
    `ofxDescription` TEXT DEFAULT '',
    `ofxFIBrokerId` TEXT DEFAULT '',
    `ofxFIId` TEXT DEFAULT '',
    `ofxFIOrganization` TEXT DEFAULT '',
    `ofxFIUrl` TEXT DEFAULT '',
    `ofxLastUpdateDate` DOUBLE DEFAULT 0,
    `ofxServiceType` INT DEFAULT 0,
    `ofxUpdateFromDate` DOUBLE DEFAULT 0,
    `ofxUser` TEXT DEFAULT ''
);

CREATE TABLE `category` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `flowType` INTEGER DEFAULT 0,
    `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT,
    `description` TEXT,
    `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '',
    `isDeleted` INTEGER DEFAULT 0,
    `checkForGeneralCategoryPK` TEXT DEFAULT ''
);

CREATE TABLE `planItem` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `parentPrimaryKey` TEXT NOT NULL DEFAULT '',
    `sum` REAL NOT NULL DEFAULT 0.0,
    `beginDate` DOUBLE DEFAULT 0,
    `endDate` DOUBLE DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '',
    `isIncome` INTEGER DEFAULT 1,
    `currencyKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '',
    `payeePrimaryKey` TEXT DEFAULT ''
);

CREATE TABLE `periodicity` (
    `primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL,
    `isCustom` INTEGER NOT NULL,
    `count` INTEGER NOT NULL,
    `endDate` DOUBLE DEFAULT 0
);

CREATE TABLE `currency` (
    `key` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL DEFAULT '',
    `symbol` TEXT NOT NULL DEFAULT '',
    `rate` REAL NOT NULL DEFAULT 1.0000,
    `isDefault` INTEGER NOT NULL DEFAULT 0,
    `isFavorite` INTEGER NOT NULL DEFAULT 0,
    `isGeneral` INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE `classType` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `isDefault` INTEGER NOT NULL DEFAULT 0,
    `isDeleted` INTEGER DEFAULT 0
);

CREATE TABLE `payee` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `name` TEXT NOT NULL,
    `imageName` TEXT,
    `email` TEXT,
    `description` TEXT,
    `isDeleted` INTEGER DEFAULT 0
);

-- The nine fixed types; their keys are written by the seeding, never by users.
CREATE TABLE `transactionType` (
    `primaryKey` TEXT PRIMARY KEY,
    `name` TEXT,
    `imageName` TEXT,
    `identifier` INTEGER
);

CREATE TABLE `keyWords` (
    `categoryId` TEXT NOT NULL,
    `keyWord` TEXT NOT NULL PRIMARY KEY
);

CREATE TABLE `assetsLiabilities` (
    `assetsPrimaryKey` TEXT NOT NULL,
    `liabilitiesPrimaryKey` TEXT NOT NULL
);

CREATE TABLE `balanceIncomeCategory` (
    `balanceItemPrimaryKey` TEXT NOT NULL,
    `categoryPrimaryKey` TEXT NOT NULL
);

CREATE TABLE `balanceOutcomeCategory` (
    `balanceItemPrimaryKey` TEXT NOT NULL,
    `categoryPrimaryKey` TEXT NOT NULL
);

CREATE TABLE `ofx` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `FITID` TEXT DEFAULT '',
    `SIC` TEXT NOT NULL DEFAULT '',
    `TRTYPE` TEXT NOT NULL DEFAULT '',
    `PAYEEID` TEXT NOT NULL DEFAULT '',
    `PAYEE` TEXT NOT NULL DEFAULT '',
    `MEMO` TEXT NOT NULL DEFAULT '',
    `date` DOUBLE NOT NULL DEFAULT 0
);

CREATE TABLE `ofxBalance` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `balancePrimaryKey` TEXT NOT NULL,
    `ofxBalance` DOUBLE DEFAULT 0,
    `ofxBalanceDate` DOUBLE DEFAULT 0,
    `ignoreDuplicate` INT DEFAULT 0,
    `ignoreDuplicateDate` DOUBLE DEFAULT 0
);

CREATE TABLE `importedTransactionLog` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT NOT NULL,
    `balancePrimaryKey` TEXT DEFAULT '',
    `importedDate` DOUBLE DEFAULT 0
);

-- Bank presets are refreshed wholesale, so the table has no key and takes repeated rows.
CREATE TABLE `ofxBankInfo` (
    `primaryKey` TEXT DEFAULT '',
    `bankName` TEXT DEFAULT '',
    `fiBrokerId` TEXT DEFAULT '',
    `fiId` TEXT DEFAULT '',
    `fiOrg` TEXT DEFAULT '',
    `fiUrl` TEXT DEFAULT '',
    `institutionId` INT DEFAULT 0
);

CREATE TABLE `localNotification` (
    `primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT DEFAULT '',
    `fireDate` DOUBLE NOT NULL DEFAULT 0,
    `repeatInterval` INTEGER DEFAULT 0,
    `alertBody` TEXT DEFAULT ''
);

CREATE TABLE `sync` (
    `itemId` TEXT PRIMARY KEY NOT NULL,
    `tableName` TEXT DEFAULT '',
    `action` INTEGER DEFAULT 2,
    `systemDate` DOUBLE DEFAULT 0,
    `syncCount` INTEGER DEFAULT 0,
    `device` TEXT DEFAULT ''
);

CREATE TABLE `deviceSync` (
    `deviceId` TEXT PRIMARY KEY NOT NULL,
    `syncCount` INTEGER DEFAULT 0,
    `systemDate` DOUBLE DEFAULT 0
);

-- The lookups of the transactions by account, series, date and class, of the statement records
-- by merchant code and payee, and of the import log by transaction and by account and import. The migration runner adds the same indexes to any file that lacks
-- them (DatabaseUpdater::lookupIndexes), so new and upgraded files stay alike; it finds them all
-- here and changes nothing.
CREATE INDEX `transactionsByCashFlowTypeDate` ON `transactions` (`cashFlowPrimaryKey`,
    `transactionTypePrimaryKey`, `date`);
CREATE INDEX `transactionsBySecondCashFlowTypeDate` ON `transactions` (`secondCashFlowPrimaryKey`,
    `transactionTypePrimaryKey`, `date`);
CREATE INDEX `transactionsByAssetsTypeDate` ON `transactions` (`assetsPrimaryKey`,
    `transactionTypePrimaryKey`, `date`);
CREATE INDEX `transactionsByLiabilitiesTypeDate` ON `transactions` (`liabilitiesPrimaryKey`,
    `transactionTypePrimaryKey`, `date`);
CREATE INDEX `transactionsByCashFlowDate` ON `transactions` (`cashFlowPrimaryKey`, `date`);
CREATE INDEX `transactionsBySecondCashFlowDate` ON `transactions` (`secondCashFlowPrimaryKey`,
    `date`);
CREATE INDEX `transactionsByPlan` ON `transactions` (`planPrimaryKey`);
CREATE INDEX `transactionsByDate` ON `transactions` (`date`);
CREATE INDEX `transactionsByClass` ON `transactions` (`transactionClassType`, `date`)
    WHERE `transactionClassType` = 1 OR `transactionClassType` = 2;
CREATE INDEX `transactionsByOfxId` ON `transactions` (`ofxId`, `cashFlowPrimaryKey`);
CREATE INDEX `ofxBySIC` ON `ofx` (`SIC`);
CREATE INDEX `ofxByPAYEE` ON `ofx` (`PAYEE`);
CREATE INDEX `importedTransactionLogByTransaction` ON `importedTransactionLog`
    (`transactionPrimaryKey`);
CREATE INDEX `importedTransactionLogByBalanceDate` ON `importedTransactionLog`
    (`balancePrimaryKey`, `importedDate`);

INSERT INTO `service` (`versionNumber`, `currencyUpdate`, `versionName`, `syncCount`,
    `showLocalNotifications`, `notifiedSettings`, `autoUpdateCurrency`,
    `versionNumberNotRelativeiCloud`)
VALUES (54, 0, '', 0, 1, 0, 0, 1);
