-- The template of a repaired database: an empty database. Every table is created from the
-- damaged file's own statements, so it must hold none.
CREATE TABLE repairTemplate(x);
DROP TABLE repairTemplate;
