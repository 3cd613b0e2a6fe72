-- Tables of the room database proxy.db. The same layout serves the
-- students' answer databases, the paper database and the school base
-- database. Columns are the table name, "_" and the record property;
-- foreign keys (FK_...) are their own column names. Values are kept
-- loosely typed (every reader takes them as text); decimal columns are
-- numeric so that a whole score reads back as "100", not "100.0".

create table Examination_MachineRoom (
  Examination_MachineRoom_guid text default '',
  Examination_MachineRoom_dbstate integer default 0,
  Examination_MachineRoom_sign text default '',
  Examination_MachineRoom_standbySign text default '',
  Examination_MachineRoom_roomName text default '',
  Examination_MachineRoom_machineCount integer default 0,
  Examination_MachineRoom_createDate text default '',
  Examination_MachineRoom_teaMachineGuid text default '',
  Examination_MachineRoom_standbyMachineGuid text default '',
  FK_Examination_School_MachineRoom_Guid text default '',
  FK_Examination_ApplySheet_MachineRoom_Guid text default ''
);

create table Examination_School (
  Examination_School_guid text default '',
  Examination_School_dbstate integer default 0,
  Examination_School_schoolCode text default '',
  Examination_School_schoolName text default '',
  Examination_School_reExam integer default 0,
  FK_Examination_City_School_Guid text default '',
  FK_Examination_County_School_Guid text default ''
);
create index ix_School_schoolCode on Examination_School(Examination_School_schoolCode);

create table Examination_SchoolUser (
  Examination_SchoolUser_guid text default '',
  Examination_SchoolUser_dbstate integer default 0,
  Examination_SchoolUser_telphone text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_code text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_name text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_pass text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_email text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_rolestring text default '',
  Examination_SchoolUser_RuRA_WEB_Security_User_permissionstring text default '',
  FK_Examination_School_SchoolUser_Guid text default ''
);

create table Examination_ExamBatch (
  Examination_ExamBatch_guid text default '',
  Examination_ExamBatch_dbstate integer default 0,
  Examination_ExamBatch_number integer default 0,
  Examination_ExamBatch_name text default '',
  Examination_ExamBatch_startTime text default '',
  Examination_ExamBatch_endTime text default '',
  Examination_ExamBatch_minute integer default 0,
  Examination_ExamBatch_activate integer default 0,
  Examination_ExamBatch_sign text default '',
  Examination_ExamBatch_stucount integer default 0,
  Examination_ExamBatch_assessmentguid text default ''
);
create index ix_ExamBatch_guid on Examination_ExamBatch(Examination_ExamBatch_guid);

create table Examination_ExamCode (
  Examination_ExamCode_guid text default '',
  Examination_ExamCode_dbstate integer default 0,
  Examination_ExamCode_start integer default 0,
  Examination_ExamCode_createDate text default '',
  Examination_ExamCode_end integer default 0
);

create table Examination_Student (
  Examination_Student_guid text default '',
  Examination_Student_dbstate integer default 0,
  Examination_Student_identity text default '',
  Examination_Student_sex integer default 0,
  Examination_Student_examType integer default 0,
  Examination_Student_reExam integer default 0,
  Examination_Student_inceptASIRes integer default 0,
  Examination_Student_startTime text default '',
  Examination_Student_submitTime text default '',
  Examination_Student_addTime integer default 0,
  Examination_Student_switcher integer default 0,
  Examination_Student_switcherTime text default '',
  Examination_Student_asiresponseURL text default '',
  Examination_Student_score numeric default 0,
  Examination_Student_isCheated integer default 0,
  Examination_Student_examBatchGuid text default '',
  Examination_Student_force integer default 0,
  FK_Examination_MachineRoom_Student_Guid text default '',
  FK_Examination_School_Student_Guid text default '',
  Examination_Student_code text default '',
  Examination_Student_pass text default '',
  Examination_Student_name text default '',
  Examination_Student_loginip text default '',
  Examination_Student_remainstime integer default 0,
  Examination_Student_pictureGuid text default '',
  Examination_Student_electiveid text default '100'
);
create index ix_Student_guid on Examination_Student(Examination_Student_guid);
create index ix_Student_code on Examination_Student(Examination_Student_code);

-- The room's software entries. The synchronisation fills the record's own
-- table; the software list is read, and emptied, under the name
-- Examination_EnvirConfig, which is a view of the same rows.
create table Examination_Softcfg (
  Examination_Softcfg_guid text default '',
  Examination_Softcfg_dbstate integer default 0,
  Examination_Softcfg_name text default '',
  Examination_Softcfg_description text default ''
);
create view Examination_EnvirConfig as select * from Examination_Softcfg;
create trigger Examination_EnvirConfig_delete instead of delete on Examination_EnvirConfig
begin
  delete from Examination_Softcfg where rowid = old.rowid;
end;

-- One row: the exam-control settings (examstate XML), the paper-composition
-- settings (paperinfo JSON) and the exam instructions.
create table Examination_examrtactics (
  examstate text default '',
  paperinfo text default '',
  examneedsknowtics text default ''
);

create table Examination_RoomRecord (
  Examination_RoomRecord_guid text default '',
  Examination_RoomRecord_dbstate integer default 0,
  Examination_RoomRecord_proctorNames text default '',
  Examination_RoomRecord_content text default '',
  Examination_RoomRecord_resit integer default 0,
  FK_Examination_ExamBatch_RoomRecord_Guid text default '',
  FK_Examination_MachineRoom_RoomRecord_Guid text default '',
  FK_Examination_School_RoomRecord_Guid text default '',
  Examination_RoomRecord_stucontent text default '',
  Examination_RoomRecord_explain text default ''
);

-- The outbox of work for the central service and of base data to fetch.
create table RuRA_Message_Message (
  RuRA_Message_Message_guid text default '',
  RuRA_Message_Message_dbstate integer default 0,
  RuRA_Message_Message_name text default '',
  RuRA_Message_Message_from text default '',
  RuRA_Message_Message_to text default ''
);
create index ix_Message_guid on RuRA_Message_Message(RuRA_Message_Message_guid);

create table Zizezizidi_Assessment (
  Zizezizidi_Assessment_guid text default '',
  Zizezizidi_Assessment_dbstate integer default 0,
  Zizezizidi_Assessment_title text default '',
  Zizezizidi_Assessment_score numeric default 0,
  Zizezizidi_Assessment_minute integer default 0,
  Zizezizidi_Assessment_updateTime text default '',
  Zizezizidi_Assessment_description text default '',
  FK_RuRA_WEB_Security_User_Assessment_Guid text default ''
);

-- answer: in proxy.db the correct answer; in an answer database the
-- candidate's answer, or the stored size of an operation answer.
create table Zizezizidi_AssessmentItem (
  Zizezizidi_AssessmentItem_guid text default '',
  Zizezizidi_AssessmentItem_dbstate integer default 0,
  Zizezizidi_AssessmentItem_iD integer default 0,
  Zizezizidi_AssessmentItem_sortID integer default 0,
  Zizezizidi_AssessmentItem_title text default '',
  Zizezizidi_AssessmentItem_interactionType integer default 0,
  Zizezizidi_AssessmentItem_interactionDescription text default '',
  Zizezizidi_AssessmentItem_content text default '',
  Zizezizidi_AssessmentItem_answer text default '',
  Zizezizidi_AssessmentItem_comment text default '',
  Zizezizidi_AssessmentItem_score numeric default 0,
  Zizezizidi_AssessmentItem_zongheparm text default '',
  Zizezizidi_AssessmentItem_seconds integer default 0,
  Zizezizidi_AssessmentItem_feedBack text default '',
  Zizezizidi_AssessmentItem_reuseable integer default 0,
  Zizezizidi_AssessmentItem_keys text default '',
  Zizezizidi_AssessmentItem_difficulty numeric default 0,
  Zizezizidi_AssessmentItem_countOfUsed integer default 0,
  Zizezizidi_AssessmentItem_dateTimeLatestUsed text default '',
  Zizezizidi_AssessmentItem_dateTimeCreated text default '',
  Zizezizidi_AssessmentItem_auditGuids text default '',
  Zizezizidi_AssessmentItem_metadataGuid text default '',
  FK_RuRA_WEB_Security_User_AssessmentItem_Guid text default '',
  FK_Zizezizidi_Assessment_AssessmentItem_Guid text default '',
  FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid text default '',
  FK_Zizezizidi_AssessmentItemBank_AssessmentItem_Guid text default '',
  Zizezizidi_AssessmentItem_commitdocname text default ''
);
create index ix_AssessmentItem_guid on Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid);

create table Zizezizidi_Option (
  Zizezizidi_Option_guid text default '',
  Zizezizidi_Option_dbstate integer default 0,
  Zizezizidi_Option_iD integer default 0,
  Zizezizidi_Option_content text default '',
  FK_Zizezizidi_AssessmentItem_Option_Guid text default ''
);
create index ix_Option_item on Zizezizidi_Option(FK_Zizezizidi_AssessmentItem_Option_Guid);

-- content holds the answer file's bytes (a blob).
create table Zizezizidi_RUDMaterial (
  Zizezizidi_RUDMaterial_guid text default '',
  Zizezizidi_RUDMaterial_dbstate integer default 0,
  Zizezizidi_RUDMaterial_fileName text default '',
  Zizezizidi_RUDMaterial_content blob,
  Zizezizidi_RUDMaterial_size integer default 0,
  FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid text default ''
);
create index ix_RUDMaterial_item on Zizezizidi_RUDMaterial(FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid);

create table Zizezizidi_RUDRuleItem (
  Zizezizidi_RUDRuleItem_guid text default '',
  Zizezizidi_RUDRuleItem_dbstate integer default 0,
  Zizezizidi_RUDRuleItem_rudSectionID integer default 0,
  Zizezizidi_RUDRuleItem_rudSectionDescription text default '',
  Zizezizidi_RUDRuleItem_rudItemID integer default 0,
  Zizezizidi_RUDRuleItem_rudItemDescription text default '',
  Zizezizidi_RUDRuleItem_weight integer default 0,
  Zizezizidi_RUDRuleItem_extend text default '',
  Zizezizidi_RUDRuleItem_args text default '',
  Zizezizidi_RUDRuleItem_argv text default '',
  FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid text default '',
  Zizezizidi_RUDRuleItem_intertype text default '',
  Zizezizidi_RUDRuleItem_pseudoevaluation text default ''
);
create index ix_RUDRuleItem_item on Zizezizidi_RUDRuleItem(FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid);

create table Zizezizidi_ASIResponse (
  Zizezizidi_ASIResponse_guid text default '',
  Zizezizidi_ASIResponse_dbstate integer default 0,
  Zizezizidi_ASIResponse_aSISource text default '',
  Zizezizidi_ASIResponse_aSISourceGuid text default '',
  Zizezizidi_ASIResponse_candidateGuid text default '',
  Zizezizidi_ASIResponse_assessmentItemGuid text default '',
  Zizezizidi_ASIResponse_assessmentItemScore text default '',
  Zizezizidi_ASIResponse_answerGuids text default '',
  Zizezizidi_ASIResponse_resultScore text default '',
  Zizezizidi_ASIResponse_score numeric default 0,
  Zizezizidi_ASIResponse_record text default '',
  Zizezizidi_ASIResponse_createdTime text default '',
  Zizezizidi_ASIResponse_submitTime text default '',
  Zizezizidi_ASIResponse_aSIResponseXml text default '',
  FK_Examination_Student_ASIResponse_Guid text default ''
);

create table Zizezizidi_ASIResponseItem (
  Zizezizidi_ASIResponseItem_guid text default '',
  Zizezizidi_ASIResponseItem_dbstate integer default 0,
  Zizezizidi_ASIResponseItem_content text default '',
  Zizezizidi_ASIResponseItem_rUDReport text default '',
  Zizezizidi_ASIResponseItem_assessmentItemGuid text default '',
  Zizezizidi_ASIResponseItem_score numeric default 0,
  FK_Zizezizidi_ASIResponse_ASIResponseItem_Guid text default ''
);

-- content: the picture's bytes (no affinity, kept as written).
create table CMS_Image (
  CMS_Image_guid text default '',
  CMS_Image_dbstate integer default 0,
  CMS_Image_fileName text default '',
  CMS_Image_size integer default 0,
  CMS_Image_content,
  CMS_Image_updateTime text default '',
  FK_CMS_Comment_Image_Guid text default '',
  FK_CMS_Article_Image_Guid text default '',
  FK_Zizezizidi_Option_Image_Guid text default '',
  FK_Zizezizidi_AssessmentItem_Image_Guid text default ''
);

create table CMS_File (
  CMS_File_guid text default '',
  CMS_File_dbstate integer default 0,
  CMS_File_title text default '',
  CMS_File_keywords text default '',
  CMS_File_content text default '',
  CMS_File_updateTime text default '',
  FK_CMS_Channel_Article_Guid text default '',
  FK_Examination_County_Article_Guid text default '',
  FK_Examination_City_Article_Guid text default '',
  FK_Zizezizidi_ASIResponseItem_File_Guid text default '',
  CMS_File_size numeric default 0
);
