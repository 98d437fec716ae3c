-- The exchanges (boards) the user switched on or off in the instrument selector.
CREATE TABLE [ExchangeName] ([OID] TEXT PRIMARY KEY NOT NULL UNIQUE, [Name] TEXT, [Enabled] BOOL);
