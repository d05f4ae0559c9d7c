/* The role a load needs, and no more, in one school database: reading the configuration, the
   teachers and their sessions, and reading and adding to the teacher log. It may never change
   or remove a row. Run it as SYSDBA (or the database's owner) on each school database:
     isql-fb -user SYSDBA -password <password> -i sql/loader-user.sql localhost:/path/school.fdb
   then give the role to the loader's user in the same database (users belong to the server,
   grants to each database):
     GRANT ATTENDANCE_LOADER TO USER LOADER;
   and name both in the settings file's [Database] section (User=LOADER, Role=ATTENDANCE_LOADER):
   the server counts a role's grants only for a connection that names the role. */

CREATE ROLE ATTENDANCE_LOADER;

GRANT SELECT ON SYSCONFIG TO ROLE ATTENDANCE_LOADER;
GRANT SELECT ON TEACHER TO ROLE ATTENDANCE_LOADER;
GRANT SELECT ON TCHSESS TO ROLE ATTENDANCE_LOADER;
GRANT SELECT, INSERT ON TCHLOG TO ROLE ATTENDANCE_LOADER;

COMMIT;
