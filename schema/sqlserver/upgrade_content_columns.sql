-- Upgrade of a business database made by an earlier system.sql: the columns later versions
-- added to the settings tables (the Turkish single-shift table of the gateway account, the
-- look-back of the after-purchase messages, the consent kind of a stored query). postilla adds
-- them itself at the start of a run when its login may alter the tables.
-- Run with sqlcmd or SSMS in the business database; it may run again harmlessly.
IF COL_LENGTH(N'dbo.tbQZNSMSAyarlari', N'turkce_kaydirma') IS NULL
  ALTER TABLE dbo.tbQZNSMSAyarlari ADD turkce_kaydirma int NULL;
GO
IF COL_LENGTH(N'dbo.tbQZNAlisVeris', N'geri_bakis_dakika') IS NULL
  ALTER TABLE dbo.tbQZNAlisVeris ADD geri_bakis_dakika int NULL;
GO
IF COL_LENGTH(N'dbo.tbQZNSorguListesi', N'ticari') IS NULL
  ALTER TABLE dbo.tbQZNSorguListesi ADD ticari int NULL;
GO
