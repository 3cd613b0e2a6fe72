-- Candidates in every state, a name with a quote, and twelve new ones in a
-- third batch; three outbox messages.
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_name,
  Examination_Student_pass,Examination_Student_dbstate,Examination_Student_reExam,Examination_Student_startTime,
  Examination_Student_loginip,Examination_Student_examBatchGuid,Examination_Student_pictureGuid)
  values
  ('S01','20260001','王小明','111',0,0,'','','BATCH-01','P01'),
  ('S02','20260002','李华','222',1,0,'2026-12-13 08:00:00','192.168.1.2','BATCH-01',''),
  ('S03','20260003','O''Neil 张','333',1,0,'','192.168.1.3','BATCH-01','P03'),
  ('S04','20260004','赵四','444',2,0,'','','BATCH-02',''),
  ('S05','20260005','钱五','555',3,0,'','','BATCH-02',''),
  ('S06','20260006','孙六','666',4,1,'','','BATCH-02',''),
  ('S07','20260007','周七','777',4,0,'','','BATCH-02','');
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_name,
  Examination_Student_pass,Examination_Student_examBatchGuid)
  with recursive n(i) as (select 1 union all select i+1 from n where i<12)
  select printf('N%02d',i),printf('2026%04d',9000+i),printf('学生%d',i),'000','BATCH-03' from n;
insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_name,RuRA_Message_Message_from,
  RuRA_Message_Message_to) values
  ('S04','Examination_Student','proxy','uploadscore'),
  ('S05','Examination_Student','proxy','uploadscore'),
  ('X01','download','network','Examination_Student');
