-- Control database: the list of business databases the programs visit.
-- Dates are ISO-8601 texts, amounts NUMERIC; every statement may run again harmlessly.

CREATE TABLE IF NOT EXISTS tbQZNVeriTabani (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  aktif         INTEGER DEFAULT 1,           -- visited when not 0 (NULL: not visited)
  sunucu        TEXT,                        -- "sqlite:DIR" or a SQL Server name
  kullanici_adi TEXT,
  parola        TEXT,
  veritabani    TEXT,
  aciklama      TEXT
);
