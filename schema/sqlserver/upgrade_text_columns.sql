-- Upgrade of a business database made by an earlier system.sql: the queue's texts that come
-- from outside (gsm, mesaj, aciklama, originator) become nvarchar(max), so a long gateway
-- explanation or number can no longer make an update fail (error 2628/8152) and stop the
-- send loop. Each column keeps whether it allows NULL.
-- Run with sqlcmd or SSMS in the business database; it may run again harmlessly (a column
-- already nvarchar(max) is left alone). Widening to nvarchar(max) rewrites the rows: on a
-- large queue run it in a quiet hour, with room in the transaction log. A column that a local
-- index or constraint uses must have that dropped first (SQL Server names it).

DECLARE @column sysname, @nullable bit, @sql nvarchar(max);
DECLARE narrow CURSOR LOCAL FAST_FORWARD FOR
  SELECT c.name, c.is_nullable
  FROM sys.columns c
  WHERE c.object_id = OBJECT_ID(N'dbo.tbQZNListe')
    AND c.name IN (N'gsm', N'mesaj', N'aciklama', N'originator')
    AND NOT (c.system_type_id = TYPE_ID(N'nvarchar') AND c.max_length = -1);
OPEN narrow;
FETCH NEXT FROM narrow INTO @column, @nullable;
WHILE @@FETCH_STATUS = 0
BEGIN
  SET @sql = N'ALTER TABLE dbo.tbQZNListe ALTER COLUMN ' + QUOTENAME(@column) + N' nvarchar(max) ' +
             CASE WHEN @nullable = 1 THEN N'NULL' ELSE N'NOT NULL' END + N';';
  PRINT @sql;
  EXEC sys.sp_executesql @sql;
  FETCH NEXT FROM narrow INTO @column, @nullable;
END
CLOSE narrow;
DEALLOCATE narrow;
GO
