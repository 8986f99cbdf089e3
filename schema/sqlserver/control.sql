-- Control database on SQL Server: the list of business databases the programs visit.
-- Run with sqlcmd or SSMS; every batch may run again harmlessly.

IF OBJECT_ID(N'dbo.tbQZNVeriTabani', N'U') IS NULL
CREATE TABLE dbo.tbQZNVeriTabani (
  id            int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tbQZNVeriTabani PRIMARY KEY,
  aktif         int NOT NULL CONSTRAINT DF_tbQZNVeriTabani_aktif DEFAULT 1,  -- visited when not 0
  sunucu        nvarchar(256) NULL,
  kullanici_adi nvarchar(128) NULL,
  parola        nvarchar(128) NULL,
  veritabani    nvarchar(128) NULL,
  aciklama      nvarchar(256) NULL
);
GO
