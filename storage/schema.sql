-- Nomenta local database: settings, registry messages, response table.
CREATE TABLE T_setting (
  registrar        TEXT,
  password         TEXT,
  eppurl           TEXT,
  ns1              TEXT,
  ns2              TEXT,
  ns3              TEXT,
  ns4              TEXT,
  ns5              TEXT,
  ns6              TEXT,
  techid           TEXT,
  autologin        INTEGER,
  chkmsg           INTEGER,
  lingua           TEXT,
  inoltra          INTEGER,
  not_mittente     TEXT,
  not_destinatario TEXT,
  not_smtp         TEXT,
  autenticazione   INTEGER,
  not_user         TEXT,
  not_password     TEXT,
  not_porta        TEXT,
  utilizzaSSL      INTEGER,
  dnssec           INTEGER DEFAULT 0,
  archivio_condiviso INTEGER DEFAULT 0,
  pg_host          TEXT DEFAULT '',
  pg_porta         TEXT DEFAULT '5432',
  pg_database      TEXT DEFAULT '',
  pg_utente        TEXT DEFAULT '',
  pg_password      TEXT DEFAULT '',
  pg_ssl           TEXT DEFAULT 'verify-full',
  giornale_giorni  INTEGER DEFAULT 90
);

INSERT INTO T_setting (registrar, password, eppurl, ns1, ns2, ns3, ns4, ns5, ns6, techid,
                       autologin, chkmsg, lingua, inoltra, not_mittente, not_destinatario,
                       not_smtp, autenticazione, not_user, not_password, not_porta, utilizzaSSL, dnssec)
VALUES ('NOME-REG', '', '', '', '', '', '', '', '', '',
        0, 0, 'IT', 0, '', '',
        '', 0, '', '', '', 0, 0);

CREATE TABLE T_messaggi (
  KeyMessaggio INTEGER PRIMARY KEY AUTOINCREMENT,
  id           INTEGER,
  data         TEXT,
  msg          TEXT,
  xml          TEXT,
  rif          TEXT
);
CREATE INDEX T_messaggi_id ON T_messaggi (id);

-- The archive's search: an FTS5 trigram index over xml, kept in step by triggers,
-- and the messages holding a character the index folds into an ASCII letter.
CREATE INDEX T_messaggi_fold ON T_messaggi (KeyMessaggio) WHERE instr(xml, char(8490)) > 0 OR instr(xml, char(383)) > 0;
CREATE VIRTUAL TABLE T_messaggi_fts USING fts5(xml, content='T_messaggi', content_rowid='KeyMessaggio', tokenize='trigram');
CREATE TRIGGER T_messaggi_fts_ai AFTER INSERT ON T_messaggi BEGIN INSERT INTO T_messaggi_fts(rowid, xml) VALUES (new.KeyMessaggio, new.xml); END;
CREATE TRIGGER T_messaggi_fts_ad AFTER DELETE ON T_messaggi BEGIN INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) VALUES ('delete', old.KeyMessaggio, old.xml); END;
CREATE TRIGGER T_messaggi_fts_au AFTER UPDATE ON T_messaggi BEGIN INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) VALUES ('delete', old.KeyMessaggio, old.xml); INSERT INTO T_messaggi_fts(rowid, xml) VALUES (new.KeyMessaggio, new.xml); END;

CREATE TABLE T_respXML (
  id  INTEGER PRIMARY KEY,
  xml TEXT
);

-- The journal of every EPP exchange, secrets masked.
CREATE TABLE T_giornale (
  KeyGiornale INTEGER PRIMARY KEY AUTOINCREMENT,
  momento     TEXT NOT NULL,
  operatore   TEXT,
  registrar   TEXT,
  comando     TEXT,
  oggetto     TEXT,
  cltrid      TEXT,
  svtrid      TEXT,
  codice      INTEGER,
  richiesta   TEXT,
  risposta    TEXT
);
CREATE INDEX T_giornale_momento ON T_giornale (momento);
